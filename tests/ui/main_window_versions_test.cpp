// The version buttons on a session of two pictures: each picture keeps its own parameters, the
// buttons are enabled where there is a neighbour, and the view fits each new picture.

#include <gtest/gtest.h>
#include <wx/wx.h>

#include "host/session_fakes.h"
#include "plugin/parameters.h"
#include "support/portrait.h"
#include "ui/velkey_ui.h"

namespace uitest {
namespace {

using namespace Nw::Host::Aperture::Testing;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;

// Copies the generated portrait into a 16-bit, four-channel buffer. Pixels are read in row order
// at y times width plus x, and alpha is set to full.
Nw::Host::ImageBuffer portraitPicture(pixeli screen) {
    const Portrait p = portrait(screen, kSkin);
    Nw::Host::ImageBuffer image;
    image.allocate({0, 0, p.width, p.height}, 16, 4, false);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const pixeli& s = p.pixels[std::size_t(y) * p.width + x];
            auto* d = image.pixel<std::uint16_t>(x, y);
            d[0] = s.r, d[1] = s.g, d[2] = s.b, d[3] = 65535;
        }
    return image;
}

// A fake edit manager holds two file names, and a fake file store maps each name to a portrait on
// a green or a blue screen. The previous button is disabled on the first picture and the next
// button on the last.
TEST(MainWindowVersionsTest, EachPictureKeepsItsOwnSettings) {
    FakeEditManager manager({"green.tif", "blue.tif"});
    FakeImageFiles files;
    files.files["green.tif"] = portraitPicture(kGreenScreen);
    files.files["blue.tif"] = portraitPicture(kBlueScreen);
    Plugin plugin;
    plugin.setInteractive(true);
    plugin.beginSession(manager, files, nullptr);
    auto* window = new VelkeyUIAperture(nullptr, plugin, plugin.currentParameters());
    window->Show();
    wxYield();
    auto* previous = wxDynamicCast(window->FindWindow(ID_PREVIOUS_VERSION), wxButton);
    auto* next = wxDynamicCast(window->FindWindow(ID_NEXT_VERSION), wxButton);
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(previous->IsEnabled());
    EXPECT_TRUE(next->IsEnabled());

    // Sends a button event by hand and yields, so any work the handler leaves to the event loop is
    // done before the checks.
    const auto press = [&](wxButton* button) {
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->HandleWindowEvent(e);
        wxYield();
    };
    press(next); // the blue picture's set starts from the green one's
    EXPECT_EQ(plugin.currentVersion(), 1u);
    EXPECT_TRUE(previous->IsEnabled());
    EXPECT_FALSE(next->IsEnabled());
    press(previous);

    // Light wrap is switched on for the first picture only. Moving to the second shows it off in
    // the parameter, the check box and the bridge. Moving back shows it on again in all three.
    auto& set = plugin.currentParameters();
    auto* wrap = wxDynamicCast(window->FindWindow(ID_LIGHTWRAP_ON), wxCheckBox);
    wrap->SetValue(true);
    wxCommandEvent checked(wxEVT_CHECKBOX, ID_LIGHTWRAP_ON);
    checked.SetEventObject(wrap);
    checked.SetInt(1);
    wrap->HandleWindowEvent(checked);
    ASSERT_TRUE(set.getBool(kParamLightWrapEnable));

    press(next);
    EXPECT_FALSE(set.getBool(kParamLightWrapEnable));
    EXPECT_FALSE(wrap->GetValue());
    EXPECT_FALSE(plugin.bridge.lightWrapOn);
    press(previous);
    EXPECT_TRUE(set.getBool(kParamLightWrapEnable));
    EXPECT_TRUE(wrap->GetValue());
    EXPECT_TRUE(plugin.bridge.lightWrapOn);

    // Destroy leaves the deletion to the event loop. The yield lets it happen while the plugin and
    // the fakes are still alive.
    window->Destroy();
    wxYield();
}

} // namespace
} // namespace uitest

#pragma once
// The editing window on the effect's plug-in object over a generated 8-bit green-screen
// portrait, with the real parameter set, the real viewer and OK / Cancel counted.

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <filesystem>
#include <memory>
#include <string>

#include "framework/host/host.h"
#include "plugin/velkey_plugin.h"
#include "support/portrait_plugin.h"
#include "support/temp_dir.h"
#include "ui/velkey_ui.h"

namespace uitest {

using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;
using Nw::Host::Param::Index;

using PortraitPlugin = support::PortraitPlugin;

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    template <class Control> Control* find(int id) {
        wxWindow* found = wxWindow::FindWindowById(id, window);
        EXPECT_NE(found, nullptr) << "no control " << id;
        return dynamic_cast<Control*>(found);
    }
    // A click on a toggle, check box or button, as the toolkit reports it.
    void click(int id, bool down = true);
    void choose(int id, int item);
    void typeAndEnter(int id, const wxString& text);
    // A menu command or accelerator reaching the window.
    void command(int id);
    // Paints the preview once: the render runs.
    void paint();
    static void pump();
    // A small picture file for the lists.
    std::string pictureFile(const std::string& name);

    PortraitPlugin plugin;
    std::unique_ptr<Plugin::Parameters> set;
    VelkeyUIAperture* window = nullptr;
    int accepted = 0;
    int cancelled = 0;
    support::TempDir dir;
};

} // namespace uitest

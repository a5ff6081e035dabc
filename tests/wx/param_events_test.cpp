// The parameter events reach the window from the control they are sent to, carrying the
// parameter's index, the parameter and the group flag.

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <vector>

#include "framework/wx/param_events.h"

namespace {

using namespace Nw::Host::Param;

// Records what one handler saw of an event: type, id, attached Param and flag.
struct Received {
    wxEventType type;
    int id;
    void* param;
    long flag;
};

// Events posted to the text climb to the frame's handlers. The id carries the index, the client
// data the Param and the extra long the flag, which is 0 when not given.
TEST(ParamEvents, ReachTheWindowWithIndexParamAndFlag) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "events");
    auto* text = new wxTextCtrl(frame, wxID_ANY);
    std::vector<Received> received;
    const auto record = [&](wxCommandEvent& e) {
        received.push_back({e.GetEventType(), e.GetId(), e.GetClientData(), e.GetExtraLong()});
    };
    frame->Bind(EVT_PARAM_BEGIN_CHANGE, record);
    frame->Bind(EVT_PARAM_CHANGING, record);
    frame->Bind(EVT_PARAM_CHANGED, record);

    Param param = Param::integer("Shrink", fourCC("pShr"), 0, 0, 10);
    postParamEvent(text, EVT_PARAM_BEGIN_CHANGE, 7, &param);
    postParamEvent(text, EVT_PARAM_CHANGING, 7, &param);
    postParamEvent(text, EVT_PARAM_CHANGED, 38, &param, 1);

    // All three have arrived before any yield, so delivery happens during the post call itself.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].type, EVT_PARAM_BEGIN_CHANGE);
    EXPECT_EQ(received[1].type, EVT_PARAM_CHANGING);
    EXPECT_EQ(received[2].type, EVT_PARAM_CHANGED);
    EXPECT_EQ(received[0].id, 7);
    EXPECT_EQ(received[2].id, 38);
    EXPECT_EQ(received[0].param, &param);
    EXPECT_EQ(received[0].flag, 0);
    EXPECT_EQ(received[2].flag, 1);
    // Destroy only schedules deletion; the yield lets it happen before the test ends.
    frame->Destroy();
    wxYield();
}

} // namespace

// The main of the window test programs: the toolkit started once on the X display for every
// test. Listing the tests needs no display.

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "%s: cannot open the X display (DISPLAY is unset or dead)\n", argv[0]);
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}

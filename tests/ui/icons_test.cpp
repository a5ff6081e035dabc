/*
 * Checks the icon loader against the resources folder. Every name from iconNames() must load as a
 * bundle that gives bitmaps of exactly the base icon size and twice that size, each with at least
 * one drawn pixel. An unknown name, or VELKEY_RESOURCES pointing at a missing folder, must give an
 * empty bundle.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/icons.h"
#include "ui/resource_dir.h"

namespace {

TEST(Icons, EveryNamedIconLoadsSharpAtEveryScale) {
    ASSERT_FALSE(resourceDir().empty()) << "no resources/ folder beside or above the test";
    for (std::string_view name : iconNames()) {
        SCOPED_TRACE(std::string(name));
        const wxBitmapBundle icon = loadIcon(name);
        ASSERT_TRUE(icon.IsOk());
        for (int size : {kIconSize, 2 * kIconSize}) {
            const wxBitmap bitmap = icon.GetBitmap(wxSize(size, size));
            ASSERT_TRUE(bitmap.IsOk());
            EXPECT_EQ(bitmap.GetSize(), wxSize(size, size));
            // Drawn, not blank: some pixel is opaque.
            const wxImage image = bitmap.ConvertToImage();
            bool drawn = false;
            for (int y = 0; y < size && !drawn; ++y)
                for (int x = 0; x < size && !drawn; ++x)
                    drawn = !image.HasAlpha() || image.GetAlpha(x, y) > 128;
            EXPECT_TRUE(drawn);
        }
    }
}

TEST(Icons, AMissingIconOrFolderGivesAnEmptyBundle) {
    EXPECT_FALSE(loadIcon("NoSuchIcon").IsOk());
    // The variable overrides where resourceDir() looks. The checks are EXPECTs rather than ASSERTs
    // so that unsetenv is always reached and later tests find the real folder.
    setenv("VELKEY_RESOURCES", "/nonexistent", 1);
    EXPECT_TRUE(resourceDir().empty());
    EXPECT_FALSE(loadIcon("TP_Zoom").IsOk());
    unsetenv("VELKEY_RESOURCES");
}

} // namespace

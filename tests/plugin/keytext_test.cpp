// Key text: round trips, the headerless fallback for other headers, line splitting, and the
// carried values of truncated or malformed texts.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/key_layer.h"
#include "support/temp_dir.h"

#include "engine/velkey.h"
#include "plugin/keytext.h"
#include "plugin/transform_text.h"

namespace {

namespace fs = std::filesystem;

fixcoef fresh_key() {
    gen_axtable();
    fixcoef k{};
    initialize_data(&k);
    return k;
}

// The main key as the plug-in resets it.
fixcoef reset_key() {
    // 0x7FFF is written as 32767/65535 = 0.499992. Reading that back gives 0.499992 × 65535 =
    // 32766.97, which truncates to 0x7FFE.
    fixcoef k = fresh_key();
    k.repl_color = {0x7FFF, 0x7FFF, 0x7FFF, 65535};
    k.flags |= VEK_KEY_ONLY | VEK_FLOAT_PATH;
    k.name1[0] = k.name2[0] = '\0';
    return k;
}

// A record with a distinct value in every field the text carries, and in a few it does not.
fixcoef sample_key(float shift = 0) {
    // A non-zero shift gives a second record whose every field differs from the unshifted one.
    // Reading into it shows which fields the text left carried.
    fixcoef k = fresh_key();
    k.backing[0] = 8000 + shift, k.backing[1] = 40000.5f, k.backing[2] = 9000;
    k.flags = VEK_KEY_ONLY | VEK_FLOAT_PATH | VEK_USE_RT;
    k.user_int1 = 7 + int(shift), k.user_int2 = -3;
    // `shift` is a float here, so any non-zero value picks the "before" names.
    std::strcpy(k.name1, shift ? "before1" : "first");
    std::strcpy(k.name2, shift ? "before2" : "second");
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        k.rad_in[a] = 1000.25f + 37 * a + shift;
        k.rad_mid[a] = 2 * k.rad_in[a] + 0.3f;
        k.rad_out[a] = 3 * k.rad_in[a] + 0.7f;
    }
    k.repl_color = {0x7FFF, 65535, 1, 65535};
    for (int i = 0; i < 12; ++i) {
        k.fg_ccparam[i] = 0.1f * i + 0.5f + shift;
        k.bg_ccparam[i] = -0.25f * i + shift;
        k.garb_wipe[i] = 1000 * i - 3 + int(shift);
    }
    k.rt_radii[0] = 1200.5f + shift, k.rt_radii[1] = 0.25f, k.rt_radii[2] = 3;
    for (int j = 0; j < 7; ++j)
        for (int c = 0; c < 3; ++c)
            k.rtplus_radii[j][c] = 100.0f * j + c + 0.125f + shift;
    k.grain_type = shift ? 2 : 0;
    k.light_grid = 12 + int(shift);
    return k;
}

// `getline` drops the final line feed without adding an empty last entry, but empty lines in the
// middle are kept as "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Ends every line, including the last, with a line feed, matching what `writeKeyText` produces.
std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// Every field the text carries came back from `written`; the others are those of `before`.
void expect_read_back(const fixcoef& got, const fixcoef& written, const fixcoef& before) {
    // `repl_color.a`, `grain_type` and `light_grid` are not in the text, so they must keep the
    // values of the record read into.
    expect_layer_fields(got, written, true);
    EXPECT_EQ(got.repl_color.a, before.repl_color.a);
    EXPECT_EQ(got.grain_type, before.grain_type);
    EXPECT_EQ(got.light_grid, before.light_grid);
}

TEST(KeyText, ResetKeyRoundTrip) {
    const fixcoef key = reset_key();
    const std::string text = writeKeyText(key);
    const auto lines = lines_of(text);
    // 92 lines including the header and two name lines that are empty for this key.
    ASSERT_EQ(lines.size(), 92u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(lines[0], "# 6.0 velkey data");
    EXPECT_EQ(lines[1], "0.000000 0.000000 0.000000");
    EXPECT_EQ(lines[2], "65552"); // 0x10010
    EXPECT_EQ(lines[3], "0 5");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[72], "0.499992 0.499992 0.499992");
    EXPECT_EQ(lines[73], "0.000000 1.000000 1.000000");
    EXPECT_EQ(lines[81], "-1 0 -1 0");

    const fixcoef before = sample_key(500);
    fixcoef got = before;
    readKeyText(text, got);
    expect_read_back(got, key, before);
    EXPECT_EQ(got.flags, 0x10010);
    // 0x7FFF is written as 0.499992, which reads back as 32766.97 and truncates to 0x7FFE.
    EXPECT_EQ(got.repl_color.r, 0x7FFE); // truncated
    EXPECT_STREQ(got.name1, "");
    EXPECT_STREQ(got.name2, "");
}

TEST(KeyText, RadiiAndWholeNamesRoundTrip) {
    fixcoef key = sample_key();
    // `name1` fills its whole array with no terminator; the text must still carry 255 characters.
    std::memset(key.name1, 'n', sizeof key.name1); // not terminated: 255 characters written
    std::strcpy(key.name2, "Edge key\nsecond line");
    const std::string text = writeKeyText(key);
    // Still 92 lines, so the line feed inside `name2` does not add a line.
    EXPECT_EQ(lines_of(text).size(), 92u);

    const fixcoef before = sample_key(500);
    fixcoef got = before;
    readKeyText(text, got);
    expect_read_back(got, key, before);
    EXPECT_EQ(std::string(got.name1), std::string(255, 'n'));
    EXPECT_STREQ(got.name2, "Edge key"); // up to the first line feed
}

TEST(KeyText, OtherHeadersSelectHeaderlessForm) {
    const fixcoef key = sample_key();
    const support::TempDir temp;
    const fs::path path = temp / "velkey_keytext_v7.vek";
    // `saveKEYp` writes a "# 7" file, which the header check below confirms. `readKeyText` does
    // not take that header as its own and falls back to the headerless form.
    ASSERT_EQ(saveKEYp(path.c_str(), &key), 1);
    std::ifstream file(path);
    std::stringstream v7;
    v7 << file.rdbuf();
    fs::remove(path);
    ASSERT_EQ(v7.str().rfind("# 7", 0), 0u);

    // Line 1 holds no integers; each later line gives the integers before its first '.'.
    const fixcoef before = sample_key(500);
    fixcoef got = before;
    readKeyText(v7.str(), got);
    // In the headerless form integers are scaled from 0–255 to 0–65535. For example, 7 becomes 7 ×
    // 65535 / 255 = 1799.0.
    const auto from8 = [](int v) { return float(v) * 65535.0f / 255.0f; };
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(got.backing[c], before.backing[c]);
    EXPECT_EQ(got.rad_in[0], 0); // "0.122072 0.610368 0.137331"
    EXPECT_EQ(got.rad_mid[0], before.rad_mid[0]);
    EXPECT_EQ(got.rad_in[1], from8(key.flags)); // the flags line
    EXPECT_EQ(got.rad_in[2], from8(7));         // "7 -3"
    EXPECT_EQ(got.rad_mid[2], from8(-3));
    EXPECT_EQ(got.rad_in[3], before.rad_in[3]); // "NOT SET"
    EXPECT_EQ(got.flags, 0);                    // a radius line "0.05..."
    EXPECT_STREQ(got.name1, "before1");
    EXPECT_EQ(got.user_int1, before.user_int1);
    EXPECT_EQ(got.rt_radii[0], before.rt_radii[0]);

    // "# 5" is versioned but carries no model radii.
    std::string v5 = writeKeyText(key);
    // Turns "# 6.0" into "# 5.0". Backing and names are read as usual, but the rt radii keep their
    // carried values.
    v5[2] = '5';
    got = before;
    readKeyText(v5, got);
    EXPECT_EQ(got.backing[0], via_text(key.backing[0], 65535));
    EXPECT_STREQ(got.name1, "first");
    EXPECT_EQ(got.rt_radii[0], before.rt_radii[0]);
    EXPECT_EQ(got.rtplus_radii[6][2], before.rtplus_radii[6][2]);
}

TEST(KeyText, LongNameLineSplitsAndShiftsLaterLines) {
    const fixcoef key = sample_key();
    auto lines = lines_of(writeKeyText(key));
    // A 300-character name1 line: the first 255 characters fill name1, and the remaining 45 go to
    // name2.
    lines[4] = std::string(255, 'a') + std::string(45, 'b');
    const fixcoef before = sample_key(500);
    fixcoef got = before;
    readKeyText(join(lines), got);

    EXPECT_EQ(std::string(got.name1), std::string(255, 'a'));
    EXPECT_EQ(std::string(got.name2), std::string(45, 'b'));
    // The name2 line lands on axis 0, which repeats the backing line's numbers; every later
    // line is read one place further on.
    EXPECT_EQ(got.rad_in[0], via_text(key.backing[0], 65535));
    EXPECT_EQ(got.rad_in[1], via_text(key.rad_in[0], 65535));
    EXPECT_EQ(got.repl_color.r, uint16_t(via_text(key.rad_in[65], 65535)));
    EXPECT_EQ(got.fg_ccparam[0], via_text(key.repl_color.r / 65535.0f));
    EXPECT_EQ(got.garb_wipe[0], -2); // "-2.250000 -2.500000 -2.750000"
    EXPECT_EQ(got.garb_wipe[1], before.garb_wipe[1]);
    EXPECT_EQ(got.rt_radii[0], key.garb_wipe[8]);
    EXPECT_EQ(got.rtplus_radii[6][0], via_text(key.rtplus_radii[5][0]));
}

TEST(KeyText, MissingAndMalformedLinesKeepCarriedValues) {
    const fixcoef key = sample_key();
    const fixcoef before = sample_key(500);
    const auto lines = lines_of(writeKeyText(key));

    {
        SCOPED_TRACE("cut after axis 2");
        fixcoef got = before;
        readKeyText(join({lines.begin(), lines.begin() + 9}), got);
        EXPECT_STREQ(got.name2, "second");
        EXPECT_EQ(got.rad_in[2], via_text(key.rad_in[2], 65535));
        for (int a = 3; a < VEK_NUM_AXES; ++a)
            EXPECT_EQ(got.rad_out[a], via_text(key.rad_out[2], 65535)) << a;
        EXPECT_EQ(got.repl_color.g, uint16_t(via_text(key.rad_mid[2], 65535)));
        EXPECT_EQ(got.bg_ccparam[11], via_text(key.rad_out[2] / 65535));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(got.garb_wipe[i], before.garb_wipe[i]);
        EXPECT_EQ(got.rt_radii[0], before.rt_radii[0]);
        EXPECT_EQ(got.rtplus_radii[3][1], before.rtplus_radii[3][1]);
    }
    {
        SCOPED_TRACE("header and backing only");
        fixcoef got = before;
        // With only the header and backing, `flags` and `user_int2` stay carried, name1 is
        // emptied, and the axes repeat the backing numbers.
        readKeyText(join({lines[0], lines[1]}), got);
        EXPECT_EQ(got.flags, before.flags);
        EXPECT_EQ(got.user_int2, before.user_int2);
        EXPECT_STREQ(got.name1, ""); // a name takes its line, empty past the end
        EXPECT_EQ(got.rad_mid[40], via_text(key.backing[1], 65535));
    }
    {
        SCOPED_TRACE("unparsable numbers");
        auto bad = lines;
        bad[1] = "0.5 , 0.25";      // backing: one number, zeros carried before it
        bad[2] = "flags";           // flags unchanged
        bad[3] = "12";              // user_int1 only
        bad[6 + 5] = "0.5 nan 0.1"; // axis 5: one number, axis 4 for the others
        bad[81] = "1 2 x 4";        // garb_wipe 0, 1
        bad[84] = "7 1e40";         // rt_radii[0] only: 1e40 overflows a float
        bad[85] = "+2 1e34 3";      // rtplus[0][0] only: 1e34 is out of range
        fixcoef got = before;
        readKeyText(join(bad), got);
        // A lone 0.5 is scaled by 65535, giving 32767.5 in a float.
        EXPECT_EQ(got.backing[0], 0.5f * 65535);
        EXPECT_EQ(got.backing[1], 0);
        EXPECT_EQ(got.flags, before.flags);
        EXPECT_EQ(got.user_int1, 12);
        EXPECT_EQ(got.user_int2, before.user_int2);
        EXPECT_EQ(got.rad_in[5], 0.5f * 65535);
        EXPECT_EQ(got.rad_mid[5], via_text(key.rad_mid[4], 65535));
        EXPECT_EQ(got.rad_out[5], via_text(key.rad_out[4], 65535));
        EXPECT_EQ(got.rad_in[6], via_text(key.rad_in[6], 65535));
        EXPECT_EQ(got.garb_wipe[0], 1);
        EXPECT_EQ(got.garb_wipe[1], 2);
        EXPECT_EQ(got.garb_wipe[2], before.garb_wipe[2]);
        EXPECT_EQ(got.garb_wipe[3], before.garb_wipe[3]);
        EXPECT_EQ(got.rt_radii[0], 7);
        EXPECT_EQ(got.rt_radii[1], before.rt_radii[1]);
        EXPECT_EQ(got.rtplus_radii[0][0], 2);
        EXPECT_EQ(got.rtplus_radii[0][1], before.rtplus_radii[0][1]);
    }
    {
        SCOPED_TRACE("empty text");
        fixcoef got = before;
        // An empty text must change nothing, which the two written texts being identical shows.
        readKeyText("", got);
        EXPECT_EQ(writeKeyText(got), writeKeyText(before));
    }
}

// Names must be terminated inside their arrays. Each sum is finite only if every term is, so one
// NaN or infinity fails the check.
void expect_sane(const fixcoef& k) {
    EXPECT_LT(strnlen(k.name1, sizeof k.name1), sizeof k.name1);
    EXPECT_LT(strnlen(k.name2, sizeof k.name2), sizeof k.name2);
    EXPECT_TRUE(std::isfinite(k.backing[0] + k.backing[1] + k.backing[2]));
    for (int a = 0; a < VEK_NUM_AXES; ++a)
        EXPECT_TRUE(std::isfinite(k.rad_in[a] + k.rad_mid[a] + k.rad_out[a])) << a;
}

TEST(KeyText, GarbageNeverFaults) {
    uint32_t seed = 77;
    // A linear congruential step that returns the top 8 bits, 0 to 255, so texts are up to 2040
    // characters long.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 24; };
    const char alphabet[] = "0123456789 .-+eE#\n\r\tnaif";
    for (int i = 0; i < 200; ++i) {
        std::string text(next() * 8, '\0');
        for (char& c : text)
            c = (i % 2) ? char(next()) : alphabet[next() % (sizeof alphabet - 1)];
        // Every fourth text gets a "# 5", "# 6" or "# 7" header in turn (i = 0, 4, 8 give 5, 6,
        // 7), so the versioned paths see garbage too.
        if (i % 4 == 0) text = "# " + std::to_string(5 + i % 3) + "\n" + text;
        fixcoef got = sample_key();
        readKeyText(text, got);
        expect_sane(got);
    }
}

// Inputs that once made a reader fail under the fuzzer (scripts/fuzz saves them there).
TEST(KeyText, FuzzRegressionsRead) {
    // `VELKEY_KEYTEXT_REGRESSIONS` names the directory. When it is absent the test passes without
    // reading anything.
    if (!fs::is_directory(VELKEY_KEYTEXT_REGRESSIONS)) return; // none found yet
    for (const auto& entry : fs::directory_iterator(VELKEY_KEYTEXT_REGRESSIONS)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        fixcoef got = sample_key();
        readKeyText(bytes.str(), got);
        expect_sane(got);
        // The same bytes go to the transform reader, whose values must all be finite.
        for (double v : readTransformText(bytes.str()))
            EXPECT_TRUE(std::isfinite(v));
    }
}

} // namespace

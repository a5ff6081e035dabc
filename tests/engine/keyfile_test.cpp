// Key files: exact text of the written layer, round trips of every version, layers, shape
// sections that are skipped in line, and damaged files that must neither crash nor misalign.

#include <algorithm>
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

#include "engine/keyfile.h"
#include "engine/velkey.h"

namespace {

namespace fs = std::filesystem;

// A record with a distinct value in every persistent field.
fixcoef sample_key(float shift = 0) {
    // The shift offsets the red backing, the radii, bg_ccparam and the rtplus radii, so two
    // samples taken with different shifts differ in those fields.
    gen_axtable();
    fixcoef k{};
    initialize_data(&k);
    k.backing[0] = 8000 + shift, k.backing[1] = 40000.5f, k.backing[2] = 9000;
    k.flags = VEK_KEY_ONLY | VEK_FLOAT_PATH;
    k.user_int1 = 7, k.user_int2 = -3;
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        k.rad_in[a] = 1000.25f + 37 * a + shift;
        // Each axis keeps rad_in < rad_mid < rad_out.
        k.rad_mid[a] = 2 * k.rad_in[a] + 0.3f;
        k.rad_out[a] = 3 * k.rad_in[a] + 0.7f;
    }
    // These values do not survive the text form exactly: 0x7FFF / 65535 prints as 0.499992, which
    // reads back as 32766.97 and becomes 0x7FFE. Likewise 1 / 65535 prints as 0.000015, which
    // gives 0.98 and becomes 0, consistent with truncation.
    k.repl_color = {0x7FFF, 65535, 1, 65535};
    for (int i = 0; i < 12; ++i) {
        k.fg_ccparam[i] = 0.1f * i + 0.5f;
        k.bg_ccparam[i] = -0.25f * i + 0.001f * shift;
        k.garb_wipe[i] = 1000 * i - 3;
    }
    k.rt_radii[0] = 1200.5f, k.rt_radii[1] = 0.25f, k.rt_radii[2] = 3;
    for (int j = 0; j < 7; ++j)
        for (int c = 0; c < 3; ++c)
            k.rtplus_radii[j][c] = 100.0f * j + c + 0.125f + shift;
    return k;
}

fixcoef fresh_key() {
    gen_axtable();
    fixcoef k{};
    initialize_data(&k);
    return k;
}

// The lines of a version 7 layer, printed with the C library's printf.
std::vector<std::string> v7_lines(const fixcoef& k) {
    std::vector<std::string> lines;
    auto line = [&](const char* fmt, auto... v) {
        char b[256];
        std::snprintf(b, sizeof b, fmt, v...);
        lines.emplace_back(b);
    };
    // Backing, radii and the replacement colour are written as fractions of 65535.
    // Colour-correction values and model radii are written raw, and garbage wipes as integers.
    const float s = 65535.0f;
    line("# 7.0 velkey data");
    line("%f %f %f", k.backing[0] / s, k.backing[1] / s, k.backing[2] / s);
    line("%d", k.flags);
    line("%d %d", k.user_int1, k.user_int2);
    // Both name lines are written as the text NOT SET.
    line("NOT SET");
    line("NOT SET");
    // One line per axis follows the header, backing, flags, user integers and two names (indices
    // 0..5). The later tests take index 72 as the replacement colour and 81 as the first
    // garbage-wipe line.
    for (int a = 0; a < VEK_NUM_AXES; ++a)
        line("%f %f %f", k.rad_in[a] / s, k.rad_mid[a] / s, k.rad_out[a] / s);
    line("%f %f %f", k.repl_color.r / s, k.repl_color.g / s, k.repl_color.b / s);
    // Each 12-value colour-correction array takes four lines of three.
    for (const float* cc : {k.fg_ccparam, k.bg_ccparam})
        for (int i = 0; i < 12; i += 3)
            line("%f %f %f", cc[i], cc[i + 1], cc[i + 2]);
    // Three lines of four garbage-wipe values.
    for (int i = 0; i < 12; i += 4)
        line("%d %d %d %d", k.garb_wipe[i], k.garb_wipe[i + 1], k.garb_wipe[i + 2],
             k.garb_wipe[i + 3]);
    line("%f %f %f", k.rt_radii[0], k.rt_radii[1], k.rt_radii[2]);
    // Seven lines of three, giving 92 lines in all. Version 6 keeps all of them, and version 5
    // stops at 84, before the model radii.
    for (const float* r : k.rtplus_radii)
        line("%f %f %f", r[0], r[1], r[2]);
    return lines;
}

std::string join(const std::vector<std::string>& lines) {
    // Every line, the last included, ends in a line feed, as the writer produces.
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// The record `saved` as a file of this version gives back, read into `before`.
void expect_loaded(const fixcoef& got, const fixcoef& saved, const fixcoef& before, int version) {
    // The third argument is true only for versions 6 and 7, whose files carry the model radii.
    expect_layer_fields(got, saved, version >= 6);
    // Names are read as one word each; "NOT SET" comes back as "NOT".
    EXPECT_STREQ(got.name1, "NOT");
    EXPECT_STREQ(got.name2, "NOT");
    // Version 5 carries no model radii: they keep the values they had.
    if (version < 6) {
        EXPECT_EQ(0, std::memcmp(got.rt_radii, before.rt_radii, sizeof got.rt_radii));
        EXPECT_EQ(0, std::memcmp(got.rtplus_radii, before.rtplus_radii, sizeof got.rtplus_radii));
    }
}

class KeyFileTest : public testing::Test {
  protected:
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::string write(const char* name, const std::string& text) const {
        // Binary mode writes the text byte for byte, with no line-ending translation.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    static std::string read(const std::string& p) {
        std::ostringstream s;
        s << std::ifstream(p, std::ios::binary).rdbuf();
        return s.str();
    }

    support::TempDir temp_; // a folder of this run's own: runs may overlap
    // dir_ is declared after temp_, so it is initialised from a folder that already exists.
    fs::path dir_ = temp_.path();
};

TEST_F(KeyFileTest, WritesVersion7AsPrintfWouldAndReadsItBack) {
    const fixcoef saved = sample_key();
    const std::string p = path("key.vek");
    ASSERT_EQ(saveKEYp(p.c_str(), &saved), 1);
    // The written file must match the printf text byte for byte.
    EXPECT_EQ(read(p), join(v7_lines(saved)));

    const fixcoef before = fresh_key();
    fixcoef got = before;
    ASSERT_EQ(loadKEYp(p.c_str(), &got), 1);
    expect_loaded(got, saved, before, 7);
    EXPECT_EQ(got.repl_color.r, 0x7FFE);
    EXPECT_EQ(got.repl_color.b, 0);
}

TEST_F(KeyFileTest, ReadsVersions5And6) {
    const fixcoef saved = sample_key();
    for (const int version : {5, 6}) {
        SCOPED_TRACE(version);
        auto lines = v7_lines(saved);
        lines[0] = version == 5 ? "# 5.0 velkey data" : "# 6.0 velkey data";
        // A name line with several words: only the first word is read.
        lines[4] = "NOT SET BY ANYONE";
        // 84 lines for version 5 and 92 for version 6.
        lines.resize(version == 5 ? 84 : 92);
        // Two layers, each followed by the separator that a version 5 or 6 read leaves behind.
        const std::string p =
            write("old.vek", join(lines) + "ENDLAYER\n" + join(lines) + "ENDLAYER\n");

        fixcoef before = fresh_key();
        // These marked values show whether a version 5 read leaves the model radii alone.
        before.rt_radii[0] = 11, before.rtplus_radii[6][2] = 22;
        fixcoef first = before, second = before;
        // The record array ends with a null pointer.
        fixcoef* keys[] = {&first, &second, nullptr};
        EXPECT_EQ(loadMultipleKEYp(p.c_str(), keys), 1);
        expect_loaded(first, saved, before, version);
        expect_loaded(second, saved, before, version);
        // The count is preset to -1 so that a call which leaves it unwritten shows up.
        int count = -1;
        EXPECT_EQ(loadGetNumVelkeyLayers(p.c_str(), &count), 1);
        EXPECT_EQ(count, 2);
    }
}

TEST_F(KeyFileTest, SavesAndLoadsLayers) {
    const fixcoef a = sample_key(0), b = sample_key(5);
    const fixcoef* layers[] = {&a, &b, nullptr};
    const std::string p = path("layers.vek");
    ASSERT_EQ(saveMultipleKEYp(p.c_str(), layers), 1);
    // The writer puts ENDLAYER after every layer, the last one included.
    EXPECT_EQ(read(p), join(v7_lines(a)) + "ENDLAYER\n" + join(v7_lines(b)) + "ENDLAYER\n");

    int count = -1;
    EXPECT_EQ(loadGetNumVelkeyLayers(p.c_str(), &count), 1);
    EXPECT_EQ(count, 2);

    const fixcoef before = fresh_key();
    fixcoef got_a = before, got_b = before, got_c = before;
    fixcoef* two[] = {&got_a, &got_b, nullptr};
    EXPECT_EQ(loadMultipleKEYp(p.c_str(), two), 1);
    expect_loaded(got_a, a, before, 7);
    expect_loaded(got_b, b, before, 7);

    // More records than layers: the read past the last layer reports the missing data.
    fixcoef* three[] = {&got_a, &got_b, &got_c, nullptr};
    // -2 reports the data missing for the third record.
    EXPECT_EQ(loadMultipleKEYp(p.c_str(), three), -2);

    // An empty array writes an empty file and reads nothing.
    const fixcoef* none[] = {nullptr};
    // 0 means nothing was written, and the file is truncated to empty.
    EXPECT_EQ(saveMultipleKEYp(p.c_str(), none), 0);
    EXPECT_EQ(read(p), "");
    fixcoef* no_records[] = {nullptr};
    EXPECT_EQ(loadMultipleKEYp(p.c_str(), no_records), 0);
    EXPECT_EQ(loadGetNumVelkeyLayers(p.c_str(), &count), 1);
    EXPECT_EQ(count, 0);
}

TEST_F(KeyFileTest, ReadsTheHeaderlessIntegerForm) {
    // The integer form has no header and uses 0..255, scaled by 257: 255 gives 65535, 10 gives
    // 2570 and 2 gives 514. Its lines hold the backing, then one radius line per axis, flags, the
    // replacement colour and two colour-correction lines.
    std::string text = "0 0 255\n";
    for (int a = 0; a < VEK_NUM_AXES; ++a)
        text += "10 20 30\n";
    text += "0\n1 2 255\n";
    text += "0 0 0 255 255 255 1.0 1.0 1.0\n0 0 0 255 255 255 1.0 1.0 1.0\n";
    const std::string p = write("old.key", text);

    fixcoef before = fresh_key();
    // These preset values show which fields the form overwrites: flags are read, while the names
    // and model radii are kept.
    before.flags = 0x10;
    std::fill_n(before.fg_ccparam, 12, 7.0f);
    std::fill_n(before.bg_ccparam, 12, 7.0f);
    std::snprintf(before.name1, sizeof before.name1, "kept");
    before.rt_radii[1] = 42;
    fixcoef got = before;
    ASSERT_EQ(loadKEYp(p.c_str(), &got), 1);

    EXPECT_EQ(got.backing[0], 0);
    EXPECT_EQ(got.backing[1], 0);
    EXPECT_EQ(got.backing[2], 65535);
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        EXPECT_EQ(got.rad_in[a], 2570);
        EXPECT_EQ(got.rad_mid[a], 5140);
        EXPECT_EQ(got.rad_out[a], 7710);
    }
    EXPECT_EQ(got.flags, 0);
    EXPECT_EQ(got.repl_color.r, 257);
    EXPECT_EQ(got.repl_color.g, 514);
    EXPECT_EQ(got.repl_color.b, 65535);
    const float identity[12] = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 12; ++i) {
        // Whatever the nine values on each colour line, both arrays come back as the fixed set
        // shown.
        EXPECT_EQ(got.fg_ccparam[i], identity[i]);
        EXPECT_EQ(got.bg_ccparam[i], identity[i]);
    }
    EXPECT_STREQ(got.name1, "kept");
    EXPECT_EQ(got.rt_radii[1], 42);
}

TEST_F(KeyFileTest, SkipsShapeSectionsAndKeepsTheNextLayerInLine) {
    const char* shape = "0\n1.000000\n0.000000\n0\n3\n0.1 0.1 1\n0.9 0.1 3\n0.5 0.9 1\n";
    fixcoef a = sample_key(0);
    // With these flags set, the file holds two external shape sections and one obey section after
    // the layer.
    a.flags |= VEK_EXT_SHAPES | VEK_OBEY_SHAPES;
    const fixcoef b = sample_key(5);
    const std::string sections =
        std::string("EXTSHAPE\n") + shape + "EXTSHAPE\n" + shape + "OBEYSHAPE\n" + shape;
    const std::string two_layers =
        join(v7_lines(a)) + sections + "ENDLAYER\n" + join(v7_lines(b)) + "ENDLAYER\n";
    const std::string p = write("shapes.vek", two_layers);

    const fixcoef before = fresh_key();
    // The sentinel is only a marker pointer that the test compares and never dereferences. It
    // shows that the reader skips the sections without replacing or filling the shape array.
    VelkeyShapeImpl* sentinel = reinterpret_cast<VelkeyShapeImpl*>(&a);
    VelkeyShapeImpl* ext[3] = {sentinel, sentinel, sentinel};
    fixcoef got_a = before, got_b = before;
    got_a.ext_shapes = ext;
    fixcoef* keys[] = {&got_a, &got_b, nullptr};
    EXPECT_EQ(loadMultipleKEYp(p.c_str(), keys), 1);
    expect_loaded(got_a, a, before, 7);
    expect_loaded(got_b, b, before, 7);
    EXPECT_EQ(got_a.ext_shapes, ext);
    // obey_shapes starts null in a fresh key and must stay null.
    EXPECT_EQ(got_a.obey_shapes, nullptr);
    for (VelkeyShapeImpl* s : ext)
        EXPECT_EQ(s, sentinel);

    int count = -1;
    EXPECT_EQ(loadGetNumVelkeyLayers(p.c_str(), &count), 1);
    EXPECT_EQ(count, 2);

    // Shape sections that run to the end of the file, with no separator.
    const std::string last = write("last.vek", join(v7_lines(a)) + sections);
    got_a = before;
    EXPECT_EQ(loadKEYp(last.c_str(), &got_a), 1);
    expect_loaded(got_a, a, before, 7);
}

TEST_F(KeyFileTest, ReportsFilesThatCannotBeOpenedOrWritten) {
    const fixcoef key = sample_key();
    const fixcoef* layers[] = {&key, nullptr};
    fixcoef got = fresh_key();
    fixcoef* keys[] = {&got, nullptr};
    const std::string missing = path("missing.vek");
    const std::string no_dir = path("no/such/dir.vek");
    int count = -1;

    // -1 means the file could not be opened, and the count is set to 0 even then.
    EXPECT_EQ(loadKEYp(missing.c_str(), &got), -1);
    EXPECT_EQ(loadMultipleKEYp(missing.c_str(), keys), -1);
    EXPECT_EQ(loadGetNumVelkeyLayers(missing.c_str(), &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(saveKEYp(no_dir.c_str(), &key), -1);
    EXPECT_EQ(saveMultipleKEYp(no_dir.c_str(), layers), -1);

    // An empty file and a lone separator both report missing data.
    EXPECT_EQ(loadKEYp(write("empty.vek", "").c_str(), &got), -2);
    EXPECT_EQ(loadKEYp(write("sep.vek", "ENDLAYER\n").c_str(), &got), -2);

    // A device that accepts the open but no data: the failure shows when the buffer is flushed.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(saveKEYp("/dev/full", &key), -2);
        EXPECT_EQ(saveMultipleKEYp("/dev/full", layers), -2);
    }
}

// Where to cut a text: at the start of every line, one character in, in the middle, just before
// the line feed, and at the end of the text.
std::vector<size_t> cut_points(const std::string& text) {
    // The text must end in a line feed, as join produces. For "ab\n" the cuts are 0, 1, 1 and 2,
    // then 3.
    std::vector<size_t> cuts;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        cuts.insert(cuts.end(), {start, start + 1, (start + end) / 2, end});
        start = end + 1;
    }
    cuts.push_back(text.size());
    return cuts;
}

// Prefixes of valid files: -2 until the layer's last line has begun, then 1.
TEST_F(KeyFileTest, TruncatedFilesReportMissingData) {
    std::vector<std::string> v7 = v7_lines(sample_key());
    std::vector<std::string> v5 = v7;
    v5[0] = "# 5.0 velkey data";
    v5.resize(84);
    std::vector<std::string> headerless(VEK_NUM_AXES + 1, "10 20 30");
    headerless.insert(headerless.end(),
                      {"0", "0 0 0", "0 0 0 255 255 255 1 1 1", "0 0 0 255 255 255 1 1 1"});
    for (const auto* lines : {&v7, &v5, &headerless}) {
        const std::string text = join(*lines);
        // The offset of the last line's first character: for "a\nbc\n" it is 5 - 2 - 1 = 2, so a
        // cut above it keeps at least one character of that line.
        const size_t last_line = text.size() - lines->back().size() - 1;
        for (const size_t cut : cut_points(text)) {
            fixcoef got = fresh_key();
            const std::string p = write("cut.vek", text.substr(0, cut));
            ASSERT_EQ(loadKEYp(p.c_str(), &got), cut > last_line ? 1 : -2)
                << "cut at " << cut << " of " << lines->front();
        }
    }

    // Two layers: the count is the number of layers whose last line has begun.
    const fixcoef a = sample_key(), b = sample_key(5);
    const fixcoef* layers[] = {&a, &b, nullptr};
    const std::string p = path("two.vek");
    ASSERT_EQ(saveMultipleKEYp(p.c_str(), layers), 1);
    const std::string text = read(p);
    const std::vector<std::string> la = v7_lines(a), lb = v7_lines(b);
    const size_t last_a = join(la).size() - la.back().size() - 1;
    // The start of b's last line, with the trailing separator left out.
    const size_t last_b = text.size() - std::string("ENDLAYER\n").size() - lb.back().size() - 1;
    for (const size_t cut : cut_points(text)) {
        const std::string q = write("cut2.vek", text.substr(0, cut));
        int count = -1;
        ASSERT_EQ(loadGetNumVelkeyLayers(q.c_str(), &count), 1);
        // The bool terms add up to the number of layers whose last line has begun: 0, 1 or 2.
        ASSERT_EQ(count, (cut > last_a) + (cut > last_b)) << "cut at " << cut;
    }
}

TEST_F(KeyFileTest, ValuesThatDoNotParseLeaveTheirFields) {
    const fixcoef saved = sample_key();
    auto lines = v7_lines(saved);
    lines[1] = "0.5 abc 0.25"; // backing: green and the rest of the line unchanged
    lines[2] = "99999999999";  // flags: out of range
    lines[3] = "+12 -";        // user_int1 = 12, user_int2 unchanged
    lines[6] = "0.5 nan 0.25"; // axis 0: only rad_in
    lines[7] = "1e35 0.5 0.5"; // axis 1: overflows in 16-bit units, line ends there
    lines[8] = "";             // axis 2: nothing
    lines[72] = "2.0 -1 0.5";  // replacement colour, clamped
    lines[81] = "1 2.5 x 4";   // garbage wipe 0..3: 1, 2, then unchanged
    const std::string p = write("bad.vek", join(lines));

    const fixcoef before = fresh_key();
    fixcoef got = before;
    ASSERT_EQ(loadKEYp(p.c_str(), &got), 1);
    // Only the value before the first failing field is taken.
    EXPECT_EQ(got.backing[0], 0.5f * 65535);
    EXPECT_EQ(got.backing[1], before.backing[1]);
    EXPECT_EQ(got.backing[2], before.backing[2]);
    // A value out of range for the field leaves the old flags.
    EXPECT_EQ(got.flags, before.flags);
    EXPECT_EQ(got.user_int1, 12);
    EXPECT_EQ(got.user_int2, before.user_int2);
    EXPECT_EQ(got.rad_in[0], 0.5f * 65535);
    EXPECT_EQ(got.rad_mid[0], before.rad_mid[0]);
    EXPECT_EQ(got.rad_out[0], before.rad_out[0]);
    for (int a : {1, 2}) {
        EXPECT_EQ(got.rad_in[a], before.rad_in[a]);
        EXPECT_EQ(got.rad_out[a], before.rad_out[a]);
    }
    // Later lines still line up with their fields.
    EXPECT_EQ(got.rad_in[3], via_text(saved.rad_in[3], 65535)); // later lines stay in place
    // 2.0 clamps to 65535 and -1 to 0, and 0.5 gives 32767.5, which becomes 32767.
    EXPECT_EQ(got.repl_color.r, 65535);
    EXPECT_EQ(got.repl_color.g, 0);
    EXPECT_EQ(got.repl_color.b, 32767);
    // "2.5" yields 2, and nothing after it on the line is read.
    EXPECT_EQ(got.garb_wipe[0], 1);
    EXPECT_EQ(got.garb_wipe[1], 2);
    EXPECT_EQ(got.garb_wipe[2], before.garb_wipe[2]);
    EXPECT_EQ(got.garb_wipe[3], before.garb_wipe[3]);
}

TEST_F(KeyFileTest, OverLongLinesAndNamesStayBoundedAndInLine) {
    const fixcoef saved = sample_key();
    auto lines = v7_lines(saved);
    // A name of 100001 characters on one line, with a second word after it.
    lines[4] = "N" + std::string(100000, 'x') + " tail";
    lines[5] = "second word";
    lines[6] += std::string(5000, ' ') + "9 9 9"; // past the line buffer: ignored
    const std::string p = write("long.vek", join(lines));

    const fixcoef before = fresh_key();
    fixcoef got = before;
    ASSERT_EQ(loadKEYp(p.c_str(), &got), 1);
    // The name is kept to its first 255 characters. The rest of the line, " tail" included, is
    // dropped, and name2 is still read from the next line.
    EXPECT_EQ(std::string(got.name1), "N" + std::string(254, 'x'));
    EXPECT_STREQ(got.name2, "second");
    // The names are reset so that the shared check for "NOT" can cover the other fields.
    std::strcpy(got.name1, "NOT"), std::strcpy(got.name2, "NOT"); // checked above
    expect_loaded(got, saved, before, 7);

    // One line of a megabyte with no line feed, as every version and as a count.
    const std::string huge = write("huge.vek", "# 7" + std::string(1 << 20, '7'));
    EXPECT_EQ(loadKEYp(huge.c_str(), &got), -2);
    int count = -1;
    EXPECT_EQ(loadGetNumVelkeyLayers(huge.c_str(), &count), 1);
    EXPECT_EQ(count, 0);
}

TEST_F(KeyFileTest, GarbageNeverCrashes) {
    uint32_t seed = 2024;
    // A linear congruential generator. The top 8 bits are returned, so a text is at most 255 * 40
    // bytes long.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 24; };
    const char alphabet[] = "0123456789 .-+eE#\nENDLAYERXTSHAPOB\r\t";
    for (int i = 0; i < 200; ++i) {
        std::string text(next() * 40, '\0');
        for (char& c : text)
            c = (i % 2) ? char(next()) : alphabet[next() % (sizeof alphabet - 1)];
        // Every fourth text gets a header for version 5, 6 or 7, so the reader's versioned paths
        // also see garbage.
        if (i % 4 == 0) text = "# " + std::to_string(5 + i % 3) + "\n" + text;
        const std::string p = write("garbage.vek", text);
        fixcoef a = fresh_key(), b = fresh_key();
        fixcoef* keys[] = {&a, &b, nullptr};
        const int one = loadKEYp(p.c_str(), &a);
        // The file exists, so only success or missing data may come back.
        EXPECT_TRUE(one == 1 || one == -2) << one;
        const int many = loadMultipleKEYp(p.c_str(), keys);
        EXPECT_TRUE(many == 1 || many == -2) << many;
        int count = -1;
        EXPECT_EQ(loadGetNumVelkeyLayers(p.c_str(), &count), 1);
        EXPECT_GE(count, 0);
        // name1 must stay terminated within its buffer.
        EXPECT_LT(std::strlen(a.name1), sizeof a.name1);
    }
}

// Inputs that once made the reader fail under the fuzzer (scripts/fuzz saves them there): each
// must load without a fault.
TEST_F(KeyFileTest, FuzzRegressionsLoad) {
    // VELKEY_KEYFILE_REGRESSIONS is a folder path given at build time.
    if (!fs::is_directory(VELKEY_KEYFILE_REGRESSIONS)) return; // none found yet
    for (const auto& entry : fs::directory_iterator(VELKEY_KEYFILE_REGRESSIONS)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        const std::string p = entry.path().string();
        fixcoef a = fresh_key(), b = fresh_key();
        fixcoef* keys[] = {&a, &b, nullptr};
        // The load results are ignored: these inputs need only load without a fault, and the count
        // call must succeed.
        loadKEYp(p.c_str(), &a);
        loadMultipleKEYp(p.c_str(), keys);
        int count = -1;
        EXPECT_EQ(loadGetNumVelkeyLayers(p.c_str(), &count), 1);
    }
}

} // namespace

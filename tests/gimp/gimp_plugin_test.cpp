// The GIMP plug-in end to end: sample pictures loaded into headless GIMP, the procedure run
// from Script-Fu as a batch script runs it, the layers exported losslessly and compared with
// what `velkey key` writes for the same picture. Each test has a GIMP folder of its own (the
// user's is never read) whose plug-in path holds the built plug-in, and a temporary folder of
// its own, which must be left as GIMP alone leaves it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "hostapp/key_command_fixture.h"
#include "support/x_windows.h"

namespace {

using support::haveDisplay;
using support::waitForWindow;

// A Script-Fu string literal of text.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

class GimpPlugin : public KeyCommand {
  protected:
    static void SetUpTestSuite() {} // the window test needs the display

    void SetUp() override {
        KeyCommand::SetUp();
        fs::create_directories(path("gimp") / "gradients"); // folders GIMP writes on quitting
        fs::create_directories(path("tmp"));
        support::writeFile(
            path("gimp") / "gimprc",
            "(plug-in-path " +
                quoted(std::string(VELKEY_GIMP_PLUGINS) + ":${gimp_plug_in_dir}/plug-ins") + ")\n");
        guided = preset("guided.txt", {"automask method: 1"});
    }

    // Runs script in headless GIMP, then quits it; GIMP's standard error.
    std::string gimp(const std::string& script) {
        std::unique_ptr<support::Program> program = start(script);
        const support::ProgramResult r = program->wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("batch command executed successfully"), std::string::npos) << r.err;
        return r.err;
    }
    std::unique_ptr<support::Program> start(const std::string& script) {
        std::map<std::string, std::string> env = environment();
        env["GIMP2_DIRECTORY"] = path("gimp").string();
        env["TMPDIR"] = path("tmp").string();
        env["VELKEY_PROGRAM"] = velkeyProgram;
        return std::make_unique<support::Program>(
            VELKEY_GIMP_CONSOLE,
            std::vector<std::string>{"-i", "-d", "-f", "-b", script, "-b", "(gimp-quit 0)"}, env);
    }

    // Script-Fu: picture loaded as image and its layer as layer, body run, then each layer
    // exported alone, from the top, as "<stem>-<n>.tif" (0 the top layer): a TIFF of several
    // layers would hold them all as pages.
    std::string withPicture(const fs::path& picture, const std::string& body,
                            const std::string& stem) const {
        return "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE " + quoted(picture.string()) +
               " " + quoted(picture.filename().string()) +
               ")))\n       (layer (car (gimp-image-get-active-layer image))))\n  " + body +
               "\n  (let loop ((n 0))\n"
               "    (when (< n (car (gimp-image-get-layers image)))\n"
               "      (let* ((copy (car (gimp-image-duplicate image)))\n"
               "             (layers (vector->list (cadr (gimp-image-get-layers copy))))\n"
               "             (kept (list-ref layers n))\n"
               "             (file (string-append " +
               quoted((dir_ / stem).string() + "-") +
               " (number->string n) \".tif\")))\n"
               "        (for-each (lambda (l) (unless (= l kept) (gimp-image-remove-layer copy l)))"
               " layers)\n"
               "        (file-tiff-save RUN-NONINTERACTIVE copy kept file file 0)\n"
               "        (gimp-image-delete copy))\n"
               "      (loop (+ n 1)))))";
    }
    // Script-Fu: the procedure run without a window with the preset.
    std::string keyCall(int result, int newLayer) const {
        return "(plug-in-velkey-chromakey RUN-NONINTERACTIVE image layer " +
               quoted(guided.string()) + " " + std::to_string(result) + " " +
               std::to_string(newLayer) + ")";
    }
    // What `velkey key --preset` writes for picture.
    fs::path keyed(const fs::path& picture, bool transparent) {
        const fs::path out = path(transparent ? "key-alpha" : "key");
        std::vector<std::string> args{"--preset", guided.string(), picture.string(),
                                      "--out",    out.string(),    "-q"};
        if (transparent) args.push_back("--transparent");
        EXPECT_EQ(key(args).exitCode, 0);
        return out / (picture.stem().string() + " (Velkey)" + picture.extension().string());
    }
    // Whether a run of the plug-in left anything in the temporary folder (GIMP keeps its own
    // folder there).
    std::set<std::string> leftInTmp() const {
        std::set<std::string> names = support::fileNames(path("tmp"));
        names.erase("gimp");
        return names;
    }

    fs::path guided;
    std::string velkeyProgram = VELKEY_PROGRAM;
};

// 8-bit and 16-bit, composite and the subject with its matte as the layer's new alpha.
TEST_F(GimpPlugin, WithoutAWindowTheLayerGetsWhatVelkeyKeyWrites) {
    struct Case {
        std::string sample;
        int result;
    };
    for (const Case& c : {Case{"portrait-green.png", 0}, Case{"portrait-blue.tif", 0},
                          Case{"portrait-green.png", 1}}) {
        SCOPED_TRACE(c.sample + " result " + std::to_string(c.result));
        const fs::path picture = sample(c.sample);
        gimp(withPicture(picture, keyCall(c.result, 0), "out"));
        EXPECT_FALSE(fs::exists(path("out-1.tif"))); // one layer
        EXPECT_TRUE(samePixels(path("out-0.tif"), keyed(picture, c.result == 1)));
        if (c.result == 1) {
            EXPECT_EQ(pixelAt(path("out-0.tif"), 0, 0).a, 0);
        }
        EXPECT_EQ(leftInTmp(), std::set<std::string>{});
        fs::remove(picture);
        fs::remove_all(path("key"));
        fs::remove_all(path("key-alpha"));
    }
}

// A new layer above gets the result; the layer keeps its pixels. Then "Repeat" (the last
// values) does the same on the next image, with the remembered parameters and choices.
TEST_F(GimpPlugin, ANewLayerAboveAndRepeatWithTheLastValues) {
    const fs::path picture = sample("portrait-blue.tif");
    gimp(withPicture(picture, keyCall(0, 1), "first") + "\n" +
         withPicture(picture, "(plug-in-velkey-chromakey RUN-WITH-LAST-VALS image layer \"\" 0 0)",
                     "again"));
    const fs::path result = keyed(picture, false);
    EXPECT_TRUE(samePixels(path("first-0.tif"), result));
    EXPECT_TRUE(samePixels(path("first-1.tif"), picture));
    EXPECT_TRUE(samePixels(path("again-0.tif"), result));
    EXPECT_TRUE(samePixels(path("again-1.tif"), picture));
}

// 32-bit float precision makes the round trip exactly too.
TEST_F(GimpPlugin, FloatPrecisionKeysAsVelkeyKeyKeysTheSameFloats) {
    const fs::path picture = sample("portrait-green.png");
    const std::string toFloat = "(gimp-image-convert-precision image PRECISION-FLOAT-GAMMA)";
    gimp(withPicture(picture, toFloat, "float") + "\n" +
         withPicture(picture, toFloat + " " + keyCall(0, 0), "keyed"));
    EXPECT_TRUE(samePixels(path("keyed-0.tif"), keyed(path("float-0.tif"), false)));
}

TEST_F(GimpPlugin, OtherPrecisionsAreRefusedWithTheirReason) {
    const fs::path picture = sample("portrait-green.png");
    const std::string err =
        gimp(withPicture(picture,
                         "(gimp-image-convert-precision image PRECISION-HALF-GAMMA)\n  (catch #f " +
                             keyCall(0, 0) + ")",
                         "half"));
    EXPECT_NE(err.find("Image > Precision"), std::string::npos) << err;
    EXPECT_EQ(leftInTmp(), std::set<std::string>{});
}

TEST_F(GimpPlugin, CancellingTheWindowLeavesTheLayerUnchanged) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const fs::path picture = sample("portrait-green.png");
    std::unique_ptr<support::Program> program = start(withPicture(
        picture, "(plug-in-velkey-chromakey RUN-INTERACTIVE image layer \"\" 0 0)", "cancelled"));
    const std::string window = waitForWindow("^Velkey$");
    // Escape, as the close box, cancels the window.
    EXPECT_EQ(support::runProgram("/usr/bin/xdotool",
                                  {"sleep", "1", "windowfocus", "--sync", window, "key", "Escape"})
                  .exitCode,
              0);
    const support::ProgramResult r = program->wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(path("cancelled-1.tif"))); // one layer
    EXPECT_TRUE(samePixels(path("cancelled-0.tif"), picture));
    EXPECT_EQ(leftInTmp(), std::set<std::string>{});
}

// The window opens with the last run's choices (the subject with its matte, into a new layer)
// and OK puts the result where they say.
TEST_F(GimpPlugin, TheWindowStartsFromTheLastChoicesAndOkPutsTheResultBack) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const fs::path picture = sample("portrait-green.png");
    std::unique_ptr<support::Program> program =
        start(withPicture(picture, keyCall(1, 1), "first") + "\n" +
              withPicture(picture,
                          "(plug-in-velkey-chromakey RUN-INTERACTIVE image layer \"\" 0 0)", "ok"));
    const std::string window = waitForWindow("^Velkey$");
    std::istringstream geometry(
        support::runProgram("/usr/bin/xdotool", {"getwindowgeometry", "--shell", window}).out);
    int width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    // OK, the last button of the bottom row.
    support::runProgram("/usr/bin/xdotool",
                        {"sleep", "1", "mousemove", "--window", window, std::to_string(width - 50),
                         std::to_string(height - 25), "click", "1"});
    const support::ProgramResult r = program->wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(samePixels(path("ok-1.tif"), picture));
    EXPECT_EQ(pixelAt(path("ok-0.tif"), 0, 0).a, 0); // the subject with its matte
    EXPECT_EQ(leftInTmp(), std::set<std::string>{});
}

// The window's answers on velkey's standard output decide where the result goes, whatever
// the last run chose: a stand-in velkey that answers "new layer" without a window.
TEST_F(GimpPlugin, TheWindowsAnswersDecideWhereTheResultGoes) {
    const fs::path stand_in = path("velkey-answering");
    support::writeFile(stand_in, "#!/bin/sh\n"
                                 "# velkey layer IN OUT --params-out FILE ...\n"
                                 "cp \"$2\" \"$3\" && : > \"$5\" &&\n"
                                 "printf 'transparent 0\\nnew-layer 1\\n'\n");
    fs::permissions(stand_in, fs::perms::owner_all);
    velkeyProgram = stand_in.string();
    const fs::path picture = sample("portrait-green.png");
    gimp(withPicture(picture, "(plug-in-velkey-chromakey RUN-INTERACTIVE image layer \"\" 0 0)",
                     "answered"));
    EXPECT_TRUE(fs::exists(path("answered-1.tif"))); // a new layer above the picture's
    EXPECT_EQ(leftInTmp(), std::set<std::string>{});
}

} // namespace

// The keying quality report: every scene keyed by every method, scored against the truth.
//
//   quality_bench inputs DIR       the scenes as raw RGBA 16-bit files and DIR/scenes.txt
//                                  (name, width, height, screen, backing mean as hex RRGGBB)
//   quality_bench score DIR [CSV]  the tables: the plug-in's methods, rendered here, and every
//                                  DIR/<scene>.<method>.raw an outside tool left
//                                  (bench/quality/run.sh)
//   quality_bench mse SCENE FILE   the alpha MSE of one raw result (for tuning a baseline)
//   quality_bench show SCENE METHOD FILE   a PGM of the true matte beside the method's

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/quality/keyers.h"
#include "bench/quality/methods.h"

namespace {

using namespace quality;

// Exit status 2 marks a command line that matches none of the verbs.
int usage() {
    std::fprintf(stderr, "usage: quality_bench inputs DIR | score DIR [CSV] | mse SCENE FILE | "
                         "show SCENE METHOD FILE\n");
    return 2;
}

// The true matte and the method's side by side, as an 8-bit PGM.
int show(const std::string& name, const std::string& method, const std::string& path) {
    // Renders again with the named plug-in method; outside results cannot be shown this way.
    const Scene s = makeScene(name);
    for (const Method& m : pluginMethods()) {
        if (m.name != method) continue;
        const Keyed k = keyWithPlugin(s, m.settings);
        std::ofstream out(path, std::ios::binary);
        // Each output row is twice the scene's width: the true matte's row, then the keyed matte's
        // row, so the two appear side by side. Alpha 0.5 is written as lround(127.5) = 128.
        out << "P5\n" << 2 * s.width << ' ' << s.height << "\n255\n";
        for (int y = 0; y < s.height; ++y)
            for (const std::vector<float>* a : {&s.alpha, &k.alpha})
                for (int x = 0; x < s.width; ++x)
                    out.put(char(std::lround((*a)[std::size_t(y) * s.width + x] * 255)));
        // Only the first method with a matching name is used; returns 1 when the file could not be
        // written.
        return out ? 0 : 1;
    }
    std::fprintf(stderr, "no method named %s\n", method.c_str());
    return 2;
}

// Clamps each channel to 0..1 and rounds it to 0..255; {0.13, 0.60, 0.22} gives 33, 153, 56,
// written "219938". The buffer holds the six digits and the terminator.
std::string hex(const Rgb& c) {
    char s[8];
    auto b = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    std::snprintf(s, sizeof s, "%02X%02X%02X", b(c.r), b(c.g), b(c.b));
    return s;
}

// Writes each scene's raw file and appends its line to the list. The first file that fails stops
// the run with status 1, leaving the list holding only the scenes written before it.
int inputs(const std::string& dir) {
    std::filesystem::create_directories(dir);
    std::ofstream list(dir + "/scenes.txt");
    for (const std::string& name : sceneNames()) {
        const Scene s = makeScene(name);
        if (!writeRaw(s, dir + "/" + name + ".raw")) {
            std::fprintf(stderr, "%s/%s.raw: cannot be written\n", dir.c_str(), name.c_str());
            return 1;
        }
        // The last field is the mean backing colour over pure-backing pixels, taken before sensor
        // noise, as photograph computes it.
        list << name << ' ' << s.width << ' ' << s.height << ' ' << (s.blue ? "blue" : "green")
             << ' ' << hex(s.backingMean) << '\n';
    }
    return list ? 0 : 1;
}

// Baselines an outside tool left for the scenes: the method names of DIR/<scene>.<method>.raw.
std::vector<std::string> outsideMethods(const std::string& dir, const std::string& scene) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string f = e.path().filename().string();
        if (f.rfind(scene + ".", 0) == 0 && f.size() > scene.size() + 5 &&
            f.compare(f.size() - 4, 4, ".raw") == 0)
            names.push_back(f.substr(scene.size() + 1, f.size() - scene.size() - 5));
    }
    // Sorted because directory order is unspecified; this keeps the column order the same from run
    // to run.
    std::sort(names.begin(), names.end());
    return names;
}

// Each scene contributes its plug-in rows first, then any outside rows. An empty directory skips
// outside results, and a readRaw throw ends the whole run through main.
int scoreAll(const std::string& dir, const std::string& csvPath) {
    struct Row {
        std::string scene, kind, method;
        Score score;
    };
    std::vector<Row> rows;
    for (const std::string& name : sceneNames()) {
        const Scene s = makeScene(name);
        std::fprintf(stderr, "%s...\n", name.c_str());
        for (const Method& m : pluginMethods())
            rows.push_back({name, s.kind, m.name, score(s, keyWithPlugin(s, m.settings))});
        if (!dir.empty())
            for (const std::string& m : outsideMethods(dir, name))
                rows.push_back(
                    {name, s.kind, m, score(s, readRaw(s, dir + "/" + name + "." + m + ".raw"))});
    }

    // One table per metric family: scenes down, methods across.
    std::vector<std::string> methods;
    // Columns follow the first appearance of each method: the plug-in's methods, then outside
    // ones.
    for (const Row& r : rows)
        if (std::find(methods.begin(), methods.end(), r.method) == methods.end())
            methods.push_back(r.method);
    const std::vector<std::string> columns = scoreColumns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::printf("\n%-16s", columns[c].c_str());
        for (const std::string& m : methods)
            std::printf(" %12s", m.c_str());
        std::printf("\n");
        // Each method's mean covers only the scenes where it has a value; cells printed as "-" are
        // left out, and a method with no values shows 0.
        std::map<std::string, std::pair<double, int>> mean;
        for (const std::string& name : sceneNames()) {
            std::printf("%-16s", name.c_str());
            for (const std::string& m : methods) {
                // The first row for this scene and method is used.
                auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
                    return r.scene == name && r.method == m;
                });
                if (it == rows.end()) {
                    std::printf(" %12s", "-");
                    continue;
                }
                // Indexing scoreValues by c relies on its values coming in the same order as
                // scoreColumns.
                const double v = scoreValues(it->score)[c];
                mean[m].first += v, mean[m].second += 1;
                std::printf(" %12.3f", v);
            }
            std::printf("\n");
        }
        std::printf("%-16s", "mean");
        for (const std::string& m : methods)
            std::printf(" %12.3f", mean[m].second ? mean[m].first / mean[m].second : 0.0);
        std::printf("\n");
    }

    // One CSV line per scored row, all columns included; stream failure is checked only after
    // every line has been written.
    if (!csvPath.empty()) {
        std::ofstream csv(csvPath);
        csv << "scene,class,method";
        for (const std::string& c : columns)
            csv << ',' << c;
        csv << '\n';
        for (const Row& r : rows) {
            csv << r.scene << ',' << r.kind << ',' << r.method;
            for (double v : scoreValues(r.score))
                csv << ',' << v;
            csv << '\n';
        }
        if (!csv) {
            std::fprintf(stderr, "%s: cannot be written\n", csvPath.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

// Chooses the verb by argument count and name. Exceptions, such as an unknown scene from makeScene
// or a short file from readRaw, become exit status 1 with their message.
int main(int argc, char** argv) {
    try {
        const std::vector<std::string> a(argv + 1, argv + argc);
        if (a.size() == 2 && a[0] == "inputs") return inputs(a[1]);
        if ((a.size() == 2 || a.size() == 3) && a[0] == "score")
            return scoreAll(a[1], a.size() == 3 ? a[2] : "");
        if (a.size() == 3 && a[0] == "mse") {
            const Scene s = makeScene(a[1]);
            // Prints only the alpha MSE field of the score, to six decimals.
            std::printf("%.6f\n", score(s, readRaw(s, a[2])).mse);
            return 0;
        }
        if (a.size() == 4 && a[0] == "show") return show(a[1], a[2], a[3]);
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quality_bench: %s\n", e.what());
        return 1;
    }
}

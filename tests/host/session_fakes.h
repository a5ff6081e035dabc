#pragma once
// In-memory stand-ins for what an edit session talks to: the edit manager, the picture files,
// the session view (panels, progress sheet, main-thread calls) and a host with a small
// parameter table whose render marks every tile it is given.

#include "framework/host/host.h"
#include "framework/system/exceptions.h"
#include "support/image_samples.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace Nw::Host {

// Readable rectangles in test failures.
inline void PrintTo(const VRect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

} // namespace Nw::Host

namespace Nw::Host::Aperture::Testing {

// A copy of image at its depth, alpha flag and bounds.
inline ImageBuffer copyOf(const ImageBuffer& image) {
    ImageBuffer copy;
    copy.allocate(image.bounds(), image.bitsPerChannel(), image.channels(), image.hasAlpha());
    convertDepth(image, copy);
    return copy;
}

using support::setSample;
inline double sample(const ImageBuffer& image, std::int32_t x, std::int32_t y, int c) {
    return support::sampleAt(image, x, y, c);
}

// A w x h picture whose green channel holds green everywhere and whose other channels are 0.
inline ImageBuffer picture(std::int32_t w, std::int32_t h, int bits, bool alpha = false,
                           double green = 100) {
    ImageBuffer image;
    image.allocate({0, 0, w, h}, bits, 4, alpha);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            setSample(image, x, y, 1, green);
    return image;
}

// Selected versions "v0", "v1", ... whose editable files are the given paths. Every call
// records the calling thread.
class FakeEditManager : public EditManager {
  public:
    explicit FakeEditManager(std::vector<std::string> editablePaths)
        : paths(std::move(editablePaths)) {}

    std::vector<std::string> selectedVersionIds() override {
        called();
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < paths.size(); ++i)
            ids.push_back(std::string("v").append(std::to_string(i)));
        return ids;
    }
    std::vector<std::string> editableVersionsOfVersions(const std::vector<std::string>& ids,
                                                        bool stackWithOriginal) override {
        called();
        editableRequests.push_back(ids);
        stacked = stacked && stackWithOriginal;
        std::vector<std::string> unique;
        for (const std::string& id : ids)
            unique.push_back("edit-" + id);
        return unique;
    }
    std::string pathOfEditableFileForVersion(const std::string& uniqueId) override {
        called();
        return paths.at(std::stoul(uniqueId.substr(std::string("edit-v").size())));
    }
    std::optional<DefaultsValue> userDefaultsObjectForKey(const std::string& key) override {
        called();
        const auto found = defaults.find(key);
        if (found == defaults.end()) return {};
        return found->second;
    }
    void setUserDefaultsValue(const DefaultsValue& value, const std::string& key) override {
        called();
        defaults.insert_or_assign(key, value);
    }
    void endEditSession() override {
        called();
        ++ended;
    }
    void cancelEditSession() override {
        called();
        ++cancelled;
    }

    std::vector<std::string> paths;
    std::map<std::string, DefaultsValue> defaults;
    std::vector<std::vector<std::string>> editableRequests;
    bool stacked = true; // every request asked to stack with the original
    int ended = 0;
    int cancelled = 0;
    std::set<std::thread::id> callers;

  private:
    void called() {
        std::lock_guard<std::mutex> hold(lock_);
        callers.insert(std::this_thread::get_id());
    }
    std::mutex lock_;
};

// Pictures by path. A path in unreadable cannot be opened; one in truncated opens but its
// pixels cannot be read; one in staleSize reports that size, as a file replaced after it was
// inspected would; writes fail with writeFailure's text when it is set, for the paths in
// unwritable or, when that is empty, for all. A write replaces the picture and is recorded.
class FakeImageFiles : public ImageFiles {
  public:
    ImageFileInfo info(const std::filesystem::path& path) override {
        const ImageBuffer& image = find(path);
        ImageFileInfo info{std::int32_t(image.bounds().width()),
                           std::int32_t(image.bounds().height()), image.bitsPerChannel(),
                           image.hasAlpha()};
        const auto stale = staleSize.find(path.string());
        if (stale != staleSize.end()) std::tie(info.width, info.height) = stale->second;
        return info;
    }
    ImageBuffer read(const std::filesystem::path& path) override {
        const ImageBuffer& image = find(path);
        if (truncated.count(path.string()))
            throw Exception(path.string(), "the file ends inside the pixels");
        return copyOf(image);
    }
    bool holdsAlpha(const std::filesystem::path&) override { return true; }
    void write(const std::filesystem::path& path, const ImageBuffer& image) override {
        writes.push_back(path.string());
        if (writeFailure && (unwritable.empty() || unwritable.count(path.string())))
            throw Exception(path.string(), *writeFailure);
        files[path.string()] = copyOf(image);
    }

    std::map<std::string, ImageBuffer> files;
    std::set<std::string> unreadable;
    std::set<std::string> truncated;
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> staleSize;
    std::optional<std::string> writeFailure;
    std::set<std::string> unwritable;
    std::vector<std::string> writes; // attempted, in order

  private:
    const ImageBuffer& find(const std::filesystem::path& path) {
        const auto found = files.find(path.string());
        if (found == files.end() || unreadable.count(path.string()))
            throw Exception(path.string(), "not a picture");
        return found->second;
    }
};

// The thread that constructs the view is its main thread. runExport runs the work on a thread
// of its own and serves performOnMainThread calls until the work returns. After cancelAfter
// progress calls (0: never) the sheet's Cancel is pressed, on the main thread.
class FakeView : public SessionView {
  public:
    struct Message {
        std::string text, title;
        std::uint32_t style;
        std::thread::id thread;
    };
    struct Shown {
        std::size_t i, n;
    };

    int messageBox(std::string_view text, std::string_view title, std::uint32_t style) override {
        messages.push_back(
            {std::string(text), std::string(title), style, std::this_thread::get_id()});
        return MsgDefault;
    }

    void runExport(const std::function<void()>& work,
                   const std::function<void()>& cancel) override {
        cancel_ = cancel;
        std::exception_ptr failure;
        bool done = false;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(lock_);
            done = true;
            wake_.notify_all();
        });
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return done || !tasks_.empty(); });
            if (tasks_.empty()) break;
            Task* task = tasks_.front();
            tasks_.pop_front();
            hold.unlock();
            task->fn();
            hold.lock();
            task->done = true;
            wake_.notify_all();
        }
        hold.unlock();
        worker.join();
        cancel_ = nullptr;
        if (failure) std::rethrow_exception(failure);
    }

    void showProgress(std::size_t i, std::size_t n) override {
        shown.push_back({i, n});
        if (shown.size() == cancelAfter) performOnMainThread(cancel_);
    }

    void performOnMainThread(const std::function<void()>& fn) override {
        if (std::this_thread::get_id() == main) return fn();
        Task task{fn};
        std::unique_lock<std::mutex> hold(lock_);
        tasks_.push_back(&task);
        wake_.notify_all();
        wake_.wait(hold, [&] { return task.done; });
    }

    const std::thread::id main = std::this_thread::get_id();
    std::vector<Message> messages;
    std::vector<Shown> shown;
    std::size_t cancelAfter = 0;

  private:
    struct Task {
        const std::function<void()>& fn;
        bool done = false;
    };
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task*> tasks_;
    std::function<void()> cancel_;
};

// The test table: one parameter of each stored type, a stored real with step-scaled
// defaults, and two that are never stored.
enum TestParam : Param::Index {
    kGain,      // integer 3 in 0..100
    kSoftness,  // real 0.5 in 0..2
    kRadius,    // real 2 in 0..10, step 0.25, stored times the step
    kInvert,    // switch, off
    kNote,      // text "hello"
    kLabel,     // string "label"
    kMode,      // choice 1 of 0..2
    kBacking,   // colour (0.1, 0.8, 0.2)
    kCentre,    // point (10, 20)
    kSelection, // list selection 2: not stored
    kReserved,  // reserved type 9: not stored
};

inline void declareTestTable(Param::Parameters& set) {
    using P = Param::Param;
    set.add(P::integer("Gain", Param::fourCC("gain"), 3, 0, 100));
    set.add(P::real("Softness", Param::fourCC("soft"), 0.5, 0, 2));
    P radius = P::real("Radius", Param::fourCC("radi"), 2, 0, 10, P::Flag_StepScaledDefaults);
    radius.step = 0.25;
    set.add(radius);
    set.add(P::boolean("Invert", Param::fourCC("invt"), false));
    set.add(P("Note", Param::fourCC("note"), "hello", 0));
    P label("Label", Param::fourCC("labl"), "label", 0);
    label.type = P::Type_String;
    set.add(label);
    set.add(P::choice("Mode", Param::fourCC("mode"), Param::fourCC("Mods"), 1,
                      {{"A", Param::fourCC("mdA ")},
                       {"B", Param::fourCC("mdB ")},
                       {"C", Param::fourCC("mdC ")}}));
    set.add(P("Backing", Param::fourCC("back"), 0, 0.1, 0.8, 0.2));
    P centre(P::Type_Point, "Centre", Param::fourCC("cent"), 0, 0);
    centre.value = centre.defaultValue = P::Value::ofPoint({10, 20});
    set.add(centre);
    P selection(P::Type_Index, "Selection", Param::fourCC("sele"), 0, 0);
    selection.value = selection.defaultValue = P::Value::ofInt(2);
    set.add(selection);
    P reserved(P::Type(9), "Reserved", Param::fourCC("resv"), 0, 0);
    reserved.value = reserved.defaultValue = P::Value::ofInt(4);
    set.add(reserved);
}

class TestHost;

// A set that, as the plug-in's does, takes the engine state into its values when told all
// will change (when the host has one), and notes what it held when told all changed.
class TestSet : public Parameters {
  public:
    explicit TestSet(TestHost& host);
    using Parameters::operator=;
    void allWillChange() override;
    void allChanged() override { gainsWhenChanged.push_back(getInt(kGain)); }
    std::vector<std::int32_t> gainsWhenChanged;

  private:
    TestHost* host_;
};

// Render writes, per tile of the output: red = the tile's number in its version (from 1),
// green = the source's green, blue = the set's Gain. It can be told to throw instead; a
// region reaching beyond the source or the output is counted and left alone.
class TestHost : public Host {
  public:
    enum class Fault { None, OutOfMemory, Runtime, Framework, Int };

    void declareParameters(Parameters& set) override { declareTestTable(set); }
    std::unique_ptr<Parameters> newParameters() override {
        return std::make_unique<TestSet>(*this);
    }
    std::unique_ptr<Parameters> cloneParameters(const Parameters& source) override {
        auto set = std::make_unique<TestSet>(*this);
        *set = source;
        return set;
    }

    bool perVersionParameters() const override { return perVersion; }
    bool processesAllVersions() const override { return allVersions; }
    bool isInteractive() const override { return previewAlpha; }
    void beginBatch() override { ++batches; }

    void tileSize(const VRect& region, std::int32_t& width, std::int32_t& height) override {
        proposals.push_back({width, height});
        if (tile) {
            width = tile->first;
            height = tile->second;
        } else {
            Host::tileSize(region, width, height);
        }
    }

    std::pair<double, double> beginRender(Parameters&, const VRect&) override {
        tileNumber_ = 0;
        return {};
    }

    void render(Parameters& set, const ImageBuffer& source, ImageBuffer& output,
                const VRect& region, const Layers&) override {
        switch (fault) {
        case Fault::None:
            break;
        case Fault::OutOfMemory:
            throw std::bad_alloc();
        case Fault::Runtime:
            throw std::runtime_error("the matte went missing");
        case Fault::Framework:
            throw Exception("render", "no backing colour");
        case Fault::Int:
            throw 7;
        }
        tiles.push_back(region);
        if (region.intersect(source.bounds()) != region ||
            region.intersect(output.bounds()) != region) {
            ++outside;
            return;
        }
        ++tileNumber_;
        for (std::int32_t y = region.top; y < region.bottom; ++y)
            for (std::int32_t x = region.left; x < region.right; ++x) {
                setSample(output, x, y, 0, tileNumber_);
                setSample(output, x, y, 1, sample(source, x, y, 1));
                setSample(output, x, y, 2, set.getInt(kGain));
            }
    }

    bool perVersion = false;
    bool allVersions = true;
    bool previewAlpha = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> tile; // tileSize's answer
    std::optional<std::int32_t> engineGain; // the engine state sets take on allWillChange
    Fault fault = Fault::None;
    int batches = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> proposals;
    std::vector<VRect> tiles; // every render call's region, in order
    int outside = 0;          // regions beyond the source or the output, left unrendered

  private:
    int tileNumber_ = 0;
};

inline TestSet::TestSet(TestHost& host) : Parameters(host), host_(&host) {}

inline void TestSet::allWillChange() {
    if (host_->engineGain) param(kGain).value = Param::Param::Value::ofInt(*host_->engineGain);
}

} // namespace Nw::Host::Aperture::Testing

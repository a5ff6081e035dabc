// The export run: every version rendered in tiles at full size and written back, on a thread
// of its own, with nested progress and cancellation.

#include "framework/host/host_object.h"

#include "framework/system/exceptions.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace Nw::Host::Aperture {

namespace {

// The first channel of a render as a one-channel picture of the same depth.
template <class T> ImageBuffer firstChannel(const ImageBuffer& from) {
    // Takes every channels-th sample, so a four-channel render keeps only its first plane, with
    // the same bounds and depth.
    const VRect& b = from.bounds();
    ImageBuffer grey;
    grey.allocate(b, from.bitsPerChannel(), 1, false);
    const int channels = from.channels();
    for (std::int32_t y = b.top; y < b.bottom; ++y) {
        const T* s = from.pixel<T>(b.left, y);
        T* d = grey.pixel<T>(b.left, y);
        for (std::int32_t x = b.left; x < b.right; ++x, s += channels)
            *d++ = *s;
    }
    return grey;
}

ImageBuffer firstChannel(const ImageBuffer& from) {
    switch (from.bitsPerChannel()) {
    case 8:
        return firstChannel<std::uint8_t>(from);
    case 16:
        return firstChannel<std::uint16_t>(from);
    default:
        return firstChannel<float>(from);
    }
}

} // namespace

ExportEnd Host::exportAll() {
    EditManager& manager = editManager();
    // A version whose editable file cannot be prepared only adds to the pending error text; a
    // cancel stops preparing the rest.
    for (std::size_t i = 0; i < versions_.size() && !cancelled(); ++i) {
        try {
            prepareEditable(i);
        } catch (const Exception& e) {
            addError(e.message); // the version is skipped
        }
    }
    Parameters& set = currentParameters();
    // The current set is saved to the user defaults and every version gets a set before any
    // rendering starts.
    set.allWillChange();
    saveDefaults(set);
    for (std::size_t i = 0; i < versions_.size(); ++i)
        ensureParameterSet(i);

    failed_ = false;
    // One flag per version.
    written_.assign(versions_.size(), false);
    const auto work = [this] { exportRun(); };
    // With a view the run goes through its export mechanism, which also gets a callback that
    // cancels; without one it runs on a plain thread that is joined at once.
    if (view_ != nullptr)
        view_->runExport(work, [this] { cancel(); });
    else
        std::thread(work).join();

    // A failure or cancel drops the whole session, so no version reaches the library.
    if (failed_ || cancelled()) {
        manager.cancelEditSession();
        written_.assign(versions_.size(), false); // the session's files are gone
        return ExportEnd::Cancelled;
    }
    manager.endEditSession();
    return ExportEnd::Ended;
}

// Catches everything so no exception leaves the worker thread; Interrupted returns without setting
// failed_, leaving cancelled_ for exportAll to see.
void Host::exportRun() {
    std::string failure;
    try {
        beginBatch();
        // Not interactive, checkInterrupt and progress throw on cancel instead of forwarding to
        // the preview proxy; clearing cancelled_ keeps an earlier cancel from stopping this run.
        interactive_ = false;
        cancelled_ = false;
        Stage& versions = progressor().stages[3];
        const std::size_t count = versions_.size();
        // Unless already locked, stage 3 spans the versions, or just one when only the current
        // version is processed.
        if (!versions.locked) versions = {0, processesAllVersions() ? count : 1, 1, false};
        for (std::size_t i = 0; i < count && !cancelled(); ++i) {
            // Versions left empty by exportAll are skipped.
            if (!versions_[i].empty()) {
                switchVersion(i);
                try {
                    exportVersion(i);
                } catch (const ReadImageError& e) {
                    addError(e.what()); // the other versions go on
                }
            }
            // Pending errors are shown after each version rather than at the end.
            reportError();
            // Each finished version reports through token 0 and advances the version stage's n by
            // one.
            if (count > 1) {
                progress(0, 1, 1);
                ++versions.n;
            }
        }
        return;
    } catch (const Interrupted&) {
        return;
    } catch (const std::bad_alloc&) {
        failure = "Out of memory";
    } catch (const Exception& e) {
        failure = e.message;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown error";
    }
    // The failure is shown after any pending errors, in a critical panel.
    failed_ = true;
    reportError();
    messageBox(failure, "Error", MsgCritical | MsgOk);
}

void Host::exportVersion(std::size_t index) {
    // Exports always render at full size.
    setScale(1.0f);
    Parameters& set = currentParameters();
    readImage(index);
    const VRect bounds = bounds_;
    const std::pair<double, double> prepared = beginRender(set, bounds);
    prepareRender(set, bounds, prepared);
    std::int32_t tileWidth = 256, tileHeight = 256;
    // 256 is only a proposal: tileSize replaces it with the whole region when the export isn't
    // tiled, and the clamps below keep zero out of the divisions.
    tileSize(bounds, tileWidth, tileHeight);
    tileWidth = std::max<std::int32_t>(tileWidth, 1);
    tileHeight = std::max<std::int32_t>(tileHeight, 1);

    ImageBuffer input;
    fillImage(input, 1.0f);
    // Clearing the cached picture and its version index stops a later fillImage from reusing
    // pixels that now live in input.
    picture_.reset(); // the input holds the picture now
    pictureVersion_ = SIZE_MAX;
    const VRect picture = input.bounds(); // the pixels read, whatever the file said before
    ImageBuffer output;
    // The output carries alpha only for a colour export whose input has alpha or which was asked
    // to be transparent.
    output.allocate(picture, input.bitsPerChannel(), 4,
                    !matteExport_ && (input.hasAlpha() || transparentExport_));

    // Ceiling division: a width of 1000 with 256-pixel tiles gives 4 columns, the last clamped to
    // 768..1000 below.
    const std::int64_t columns = (picture.width() + tileWidth - 1) / tileWidth;
    const std::int64_t rows = (picture.height() + tileHeight - 1) / tileHeight;
    const std::size_t count = std::size_t(columns * rows);
    Stage& tiles = progressor().stages[2];
    if (!tiles.locked) tiles = {0, count, 1, false};
    for (std::int64_t row = 0; row < rows; ++row)
        for (std::int64_t column = 0; column < columns; ++column) {
            const std::int64_t left = picture.left + column * tileWidth;
            const std::int64_t top = picture.top + row * tileHeight;
            // Edges are computed in 64 bits and clamped to the picture before narrowing.
            const VRect tile{
                std::int32_t(left), std::int32_t(top),
                std::int32_t(std::min<std::int64_t>(left + tileWidth, picture.right)),
                std::int32_t(std::min<std::int64_t>(top + tileHeight, picture.bottom))};
            // Exports pass no layers.
            render(set, input, output, tile, {});
            if (count > 1) {
                progress(0, 1, 1);
                ++tiles.n;
            }
        }
    // Freed before writing, so the input and the written buffer are not held together.
    input.reset(); // writing needs memory of its own
    if (matteExport_) {
        // The render holds the matte in R, G and B.
        const ImageBuffer matte = firstChannel(output);
        output.reset();
        writeImage(index, matte);
    } else {
        writeImage(index, output);
    }
}

} // namespace Nw::Host::Aperture

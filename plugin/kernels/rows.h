#pragma once
// The row-job convention shared by every pixel kernel.
//
// A job is called as (record, slice index i, slice count n, progress token) and fills the rows
// top + i * h / n up to top + (i + 1) * h / n of its rectangle (h its height; integer
// arithmetic, multiplying first), all columns of it. Reporting jobs look at every row whose
// image row number is a multiple of 32: with the record's report flag set they call
// progress(token, row - slice top, slice height) of the record's ProxyProgress, otherwise
// checkInterrupt(token); both throw Nw::Interrupted once the user has cancelled.

#include "framework/host/rect.h"
#include "framework/system/progress.h"
#include "framework/system/thread.h"

#include <cstddef>
#include <cstdint>

// Rows [top, bottom) of one slice.
struct RowSpan {
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

// The rows slice i of n owns in rect; empty for n == 0 or i >= n.
inline RowSpan sliceRows(const Nw::Host::VRect& rect, std::size_t i, std::size_t n) {
    if (n == 0 || i >= n || rect.isEmpty()) return {rect.top, rect.top};
    const std::int64_t h = rect.height();
    const auto n64 = static_cast<std::int64_t>(n);
    const auto i64 = static_cast<std::int64_t>(i);
    return {static_cast<std::int32_t>(rect.top + i64 * h / n64),
            static_cast<std::int32_t>(rect.top + (i64 + 1) * h / n64)};
}

// The progress point of a reporting job at image row `row`; a null progress neither reports
// nor cancels.
inline void reportRow(Nw::Host::ProxyProgress* progress, bool report, std::size_t token,
                      std::int32_t row, const RowSpan& slice) {
    if (progress == nullptr || row % 32 != 0) return;
    if (report)
        progress->progress(token, static_cast<std::size_t>(row - slice.top),
                           static_cast<std::size_t>(slice.bottom - slice.top));
    else
        progress->checkInterrupt(token);
}

// Binds job to record and runs it with one slice per processor.
template <class Record>
void runRows(Nw::Host::System::Thread& runner,
             void (*job)(const Record&, std::size_t, std::size_t, std::size_t),
             const Record& record) {
    runner.thread(
        [&](std::size_t i, std::size_t n, std::size_t token) { job(record, i, n, token); }, 0);
}

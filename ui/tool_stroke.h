#pragma once
// What the preview's tools send the main window: one step of a sampling stroke. The preview
// calls its sink synchronously on the main thread; the main window hands the step to the
// keying state inside a change group.

#include <cstdint>

struct ToolStroke {
    enum Phase : int { Press = 0, Drag = 1, Release = 2 };

    std::uint16_t sample[4] = {}; // R, G, B, A as 0..65535
    int phase = Press;
    bool hasSample = false;
    // A box's samples, blockWidth x blockHeight pixels of four channels, row by row; null for
    // a point. Valid only during the call.
    const std::uint16_t* block = nullptr;
    int blockWidth = 0;
    int blockHeight = 0;
};

class ToolStrokeSink {
  public:
    virtual void applyToolStroke(const ToolStroke& stroke) = 0;

  protected:
    ~ToolStrokeSink() = default;
};

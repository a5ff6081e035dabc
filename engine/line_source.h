#pragma once
// Sources of text lines for the engine's text readers (key files, mask shapes): an open file
// here; other sources can stand in.

#include <cstddef>
#include <cstdio>

class VekLineSource {
  public:
    virtual ~VekLineSource() = default;
    // The next line, without its line feed, NUL-terminated in line[0 .. size-1]; false at the
    // end of the input. What becomes of the rest of a line longer than size - 1 is the source's
    // choice.
    virtual bool next(char* line, size_t size) = 0;
};

// Lines of an open file; the rest of an over-long line is skipped, so later lines keep their
// places. A read error ends the input.
class VekFileLines : public VekLineSource {
  public:
    explicit VekFileLines(FILE* file) : file_(file) {}
    bool next(char* line, size_t size) override;

  private:
    FILE* file_;
};

/*
 * Reads one line of an open file per call, keeping at most size - 1 characters of it.
 */
#include "engine/line_source.h"

bool VekFileLines::next(char* line, size_t size) {
    int c = std::getc(file_);
    if (c == EOF) {
        if (size) line[0] = '\0';
        return false;
    }
    size_t n = 0;
    // Surplus characters are still read and dropped up to the line feed; a carriage return stays
    // in the line.
    for (; c != EOF && c != '\n'; c = std::getc(file_))
        if (n + 1 < size) line[n++] = char(c);
    if (size) line[n] = '\0';
    return true;
}

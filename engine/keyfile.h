#pragma once
// Key files: a key record's persistent fields as lines of text, one layer per record, each
// layer of a multi-layer file followed by an "ENDLAYER" line. Version 7 is written; versions 5,
// 6, 7 and the older headerless integer form are read. Numbers are written and read in the C
// locale's notation ("%f": six decimals) whatever the process locale.
//
// Reading writes straight into the caller's record: fields a version does not carry keep their
// values, so initialise the record first (initialize_data). A number that does not parse, is
// out of range or is not finite leaves its field, and the later fields of its line, unchanged.
// Any line the layer's data needs that is missing makes the read return -2, the record then
// partly updated. Lines longer than VEK_KEY_LINE_MAX - 1 characters keep only their start.

#include <cstddef>
#include <cstdio>

#include "engine/line_source.h"
#include "engine/types.h"

inline constexpr size_t VEK_KEY_LINE_MAX = 1024; // line buffer of the layer reader

// How many entries of a record's ext_shapes / obey_shapes arrays the reader may fill, the null
// terminator included; 0 means no room (the array is left untouched). The reader stores the
// shapes it loads (the caller frees them with freeShape), drops those past the room and ends
// each array it wrote with its null terminator.
struct VekShapeRoom {
    int ext = 0;
    int obey = 0;
};

// 1; -1 when the file cannot be created; -2 when writing fails (including on closing).
int saveKEYp(const char* path, const fixcoef* key);
// 1; -1 when the file cannot be opened; -2 on an empty or truncated file.
int loadKEYp(const char* path, fixcoef* key, VekShapeRoom room = {});
// Each record of the null-terminated array, each followed by "ENDLAYER". The last layer's
// result (0 for an empty array, which leaves an empty file); stops at the first failing layer.
// -1 when the file cannot be created.
int saveMultipleKEYp(const char* path, const fixcoef* const* keys);
// One layer per record of the null-terminated array, in order, stopping at the first that does
// not return 1: that layer's result, or the last one's; 0 for an empty array. -1 when the file
// cannot be opened. The room applies to every record's arrays.
int loadMultipleKEYp(const char* path, fixcoef* const* keys, VekShapeRoom room = {});
// 1 with count = the number of layers that read successfully; -1 (count = 0) when the file
// cannot be opened.
int loadGetNumVelkeyLayers(const char* path, int* count);

// Reads one layer from the source into the record: 1, or -2 when a needed line is missing.
// A layer may begin with the "ENDLAYER" line of the layer before it. A version 7 layer also
// consumes the line after its data (normally that separator) and, when its flags ask for
// shapes, everything up to and including the next "ENDLAYER".
int vek_read_key_layer(VekLineSource& src, fixcoef* key, VekShapeRoom room = {});

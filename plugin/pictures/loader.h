#pragma once
// Loading backdrop and overlay picture files. Any format the GUI toolkit's image loader reads is
// accepted; 16-bit files come out reduced to 8 bits, which is all a picture entry holds.

#include "framework/host/image_buffer.h"

#include <string>
#include <string_view>
#include <vector>

struct PictureEntry {
    // 8-bit RGBA over (0, 0, width, height), straight or premultiplied alpha (255 where the file
    // has no transparency); empty bounds when the file is missing or cannot be decoded.
    Nw::Host::ImageBuffer picture;
    bool premultiplied = false; // no colour channel above its alpha; false without a picture
    std::wstring path;          // the path as written in the list (UTF-8 decoded)
};

// Brings list in step with the paths of a picture list text: one entry per path, in order. An
// entry whose stored path equals its new path is kept untouched (no file access); any other
// entry is reloaded from its new path. Paths are compared exactly, as the file system does.
// Unreadable files give entries without a picture; the toolkit logs nothing while loading.
void loadPictureList(std::vector<PictureEntry>& list, std::string_view text);

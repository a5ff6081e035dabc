/*
 * Picture list texts are split by the parameter model's string-list splitter.
 */
#include "plugin/pictures/picture_list.h"

#include "framework/param/string_list.h"

std::vector<std::string> splitPictureList(std::string_view text) {
    return Nw::Host::Param::splitStringList(text);
}

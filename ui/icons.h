#pragma once
// The windows' icons: one SVG per name in resources/icons/, drawn on a 24 x 24 grid and
// loaded as bitmap bundles, so they stay sharp at any content scale.

#include <wx/bmpbndl.h>

#include <span>
#include <string_view>

// The size a window asks for; the bundle renders it at the screen's scale.
inline constexpr int kIconSize = 24;

// Every icon name the windows use.
std::span<const std::string_view> iconNames();

// The icon of that name; an invalid bundle when its file is missing or unreadable.
wxBitmapBundle loadIcon(std::string_view name);

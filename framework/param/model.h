#pragma once
// The parameter model: an effect's parameters as an ordered table, addressed by index, with an
// undo/redo history of value changes, change hooks and a plain-text preset format. No GUI.
//
// Conventions:
//  - A parameter's index is its position in the table and never changes.
//  - Param::Value holds three numeric slots and a text; the type says which part is used.
//  - Getters take the index; setters take the value, then the index. Setters do not record
//    undo or call hooks: callers record first (recordChange, or a group) and apply after.
//  - Failures throw Nw::Exception / Nw::SysException naming the parameter or the file.

#include "framework/param/host_parameters.h" // a set bound to a host: rebuild, point scale
#include "framework/param/param.h"       // Param, Param::Value, types and flags, fourCC, table rows
#include "framework/param/parameters.h"  // the table, values, hooks, undo groups and marks
#include "framework/param/preset.h"      // preset text: formatPreset, readPreset, limits
#include "framework/param/string_list.h" // string lists in one text: joinStringList, splitStringList
#include "framework/param/value_text.h"  // checked values from text: --set, presets given to a run

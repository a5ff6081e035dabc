#pragma once
// The command-line options of `velkey key` that set parameters, with their help.

#include <CLI/CLI.hpp>

#include "hostapp/key_settings.h"

// Adds the setting options to the key command, in a group of their own.
void addSettingOptions(CLI::App& key, KeySettings& settings);

#pragma once
// The documentation generated from the parameter table, so that it cannot drift from it:
// docs/parameters.md (checked by the tests), the man page velkey.1 and the bash completion.

#include <CLI/CLI.hpp>

#include <string>

#include "framework/param/parameters.h"

// docs/parameters.md: every parameter of set in table order, with what it does in plain words,
// its type, range, unit and default, the option that sets it and whether a batch run reads it.
// Throws Nw::Exception naming a parameter that has no words yet.
std::string parametersMarkdown(const Nw::Host::Param::Parameters& set);

// velkey.1 in man(7) form: each command of the program (its subcommands, key first) with its
// options from its help, then the parameters.
std::string manPage(const Nw::Host::Param::Parameters& set, const CLI::App& program);

// A bash completion script for velkey: the commands, each command's options, pictures and
// folders as arguments, the choices of --format and --set NAME=.
std::string bashCompletion(const Nw::Host::Param::Parameters& set, const CLI::App& program);

/*
 * Produces three texts from the parameter set and the command-line program: a Markdown table of
 * the parameters, a roff man page, and a bash completion script. Each parameter's prose comes from
 * its row in kWords, matched by name through wordsFor, while type, range and default come from the
 * parameter itself. All three list parameters in the set's index order, not kWords' order. A
 * parameter with no row makes the Markdown and man page generators throw instead of printing an
 * undescribed entry. The completion script takes its command and option names from the CLI11
 * program, so new options appear without edits here.
 */
#include "hostapp/parameter_docs.h"

#include "framework/system/exceptions.h"

#include <cstdio>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

using Nw::Host::Param::Index;
using Nw::Host::Param::Param;
using Nw::Host::Param::Parameters;

// One row of hand-written prose per parameter, joined to the parameter only by an exact,
// case-sensitive name.
struct Words {
    std::string_view name;
    std::string_view what;   // what it does to the picture
    std::string_view option; // the named option that sets it, if any
    bool batch;              // whether velkey key reads it
};

// One row per parameter name; the table decides which exist and their order.
constexpr Words kWords[] = {
    {"key data",
     "The key: the backing colour and the three surfaces around it that separate backing, edge and "
     "subject, as text. Written by the automatic mask and the sampling tools; a preset carries it "
     "so that a series is keyed alike.",
     "--pick-backing, --remove, --keep, --stroke", true},
    {"edge data", "The key used for the inner (edge) surface edits; empty when it equals the key.",
     "", true},
    {"body data", "The key used for the outer (body) surface edits; empty when it equals the key.",
     "", true},
    {"spill mode",
     "How the backing's colour spill on the subject is removed: replaced by its complement, by the "
     "background colour (solid), or by the blurred background.",
     "--spill", true},
    {"BG color",
     "The background colour behind the subject (red, green, blue, each 0 to 1), and the colour "
     "solid spill removal uses.",
     "--background COLOR", true},
    {"enable soften matte", "Whether the matte is softened and shrunk (the two settings below).",
     "--soften, --shrink", true},
    {"Soften Matte", "Blurs the matte's edge; the radius in pixels is the value times 0.5.",
     "--soften", true},
    {"Shrink Matte", "Pulls the softened matte's edge into the subject; in hundredths.", "--shrink",
     true},
    {"background layer", "The host's layer used as background (the editing window only).", "",
     false},
    {"background mode",
     "What the editing window shows behind the subject: the colour, the backdrop files or the host "
     "layer. A batch run draws the backdrop files whenever there are any.",
     "--background", false},
    {"mask mode",
     "What the editing window shows: the composite, the matte, the foreground or the background. A "
     "batch run writes the composite (with --transparent the keyed subject, with --matte the "
     "matte alone).",
     "--matte (batch)", false},
    {"blur inward", "Whether softening blurs only into the subject, keeping the outline.", "",
     true},
    {"grain type",
     "Removes film or sensor grain from the matte: none, small, medium or large grain.", "", true},
    {"grain tolerance", "How much grain removal may change the matte; in hundredths.", "", true},
    {"adjust lighting", "Evens out an unevenly lit backing before keying.", "--adjust-lighting",
     true},
    {"adjust lighting grid",
     "The grid of cells, across and down, over which adjust lighting measures the backing.",
     "--adjust-lighting=GRID", true},
    {"enable automask",
     "Finds the key of each picture automatically, without picks. While on, every picture of a "
     "batch gets its own key; off, the key above keys them all.",
     "--automask-radius", true},
    {"automask radius", "How far the classic automatic mask grows the backing region; percent.",
     "--automask-radius", true},
    {"automask ease bleach",
     "How strongly the automatic mask spares pale subject colours near the backing's; percent.", "",
     true},
    {"automask color correction",
     "How much the automatic mask corrects the backing colour cast; percent.", "", true},
    {"enable LightWrap", "Lets light from the background wrap around the subject's edge.",
     "--light-wrap", true},
    {"lightwrap radius", "How far the light wraps in; the radius in pixels is the value times 1.5.",
     "--light-wrap", true},
    {"lightwrap brightness", "How bright the wrapped light is; percent.", "", true},
    {"lightwrap blend mode",
     "How the wrapped light is blended: Soft Light, Overlay, Add, Multiply, Screen or Color.", "",
     true},
    {"Render against BD",
     "Whether the editing window shows the backdrop pictures (a batch run always draws them).", "",
     false},
    {"transparency mode",
     "What the editing window shows of transparency: opaque, transparent or split.",
     "--transparent (batch)", false},
    {"backdrop blur",
     "Blurs the backdrop, as a lens would; percent of a tenth of the picture's width.", "", true},
    {"Backdrop transform",
     "Moves, scales and turns the backdrop pictures (a 3 x 3 matrix as text).", "", true},
    {"Foreground transform", "Moves, scales and turns the subject (a 3 x 3 matrix as text).", "",
     true},
    {"Overlay transform", "Moves, scales and turns the overlay pictures (a 3 x 3 matrix as text).",
     "", true},
    {"Scale To Fit", "Scales the first backdrop picture to cover the whole picture.",
     "--background FILE", true},
    {"Backdrop files",
     "Pictures laid behind the subject, as a list of paths (quote those with spaces).",
     "--background FILE", true},
    {"Overlay files", "Pictures laid over the result, as a list of paths.", "--overlay", true},
    {"automask window", "Where the editing window's automatic-mask window was (window state).", "",
     false},
    {"finetune window", "Where the editing window's fine-tune window was (window state).", "",
     false},
    {"lightWrap window", "Where the editing window's light-wrap window was (window state).", "",
     false},
    {"remove grain window", "Where the editing window's grain window was (window state).", "",
     false},
    {"soften matte window", "Where the editing window's soften window was (window state).", "",
     false},
    {"last image path",
     "The last backdrop or overlay file the editing window opened (window state).", "", false},
    {"automask method",
     "Which automatic mask finds the key: classic (grows the backing region by the radius) or "
     "guided (reads the picture's layout, keys translucent regions by their share of backing).",
     "--automask-radius (classic)", true},
    {"edge colour",
     "The colour of mixed pixels at the subject's edge: as the key leaves it, or estimated from "
     "the subject nearby.",
     "", true},
};

// A linear search by name, where the first matching row wins. A parameter without a row throws
// under its own name, so a new parameter cannot slip into the documents undescribed.
const Words& wordsFor(const Param& p) {
    for (const Words& w : kWords)
        if (w.name == p.name) return w;
    throw Nw::Exception(p.name, "has no description in hostapp/parameter_docs.cpp");
}

// Up to ten significant digits with trailing zeros dropped: 0.5 gives "0.5", 100 gives "100", and
// 1e12 gives "1e+12".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Any type not listed, text included, is described as "text".
std::string typeText(const Param& p) {
    switch (p.type) {
    case Param::Type_Int:
        return "whole number";
    case Param::Type_Float:
        return "number";
    case Param::Type_Bool:
        return "true or false";
    case Param::Type_Choice:
        return "choice";
    case Param::Type_Color:
        return "colour";
    case Param::Type_Point:
        return "point";
    default:
        return "text";
    }
}

// Both numeric types read their bounds as reals, so an Int range of 0 to 100 prints as "0 to 100".
// A choice lists each index with its label, such as items none and small giving 0 "none", 1
// "small". Other types give an empty string, which manPage leaves out.
std::string rangeText(const Param& p) {
    switch (p.type) {
    case Param::Type_Int:
    case Param::Type_Float:
        return number(p.minValue.real()) + " to " + number(p.maxValue.real());
    case Param::Type_Choice: {
        std::string items;
        for (std::size_t i = 0; i < p.itemNames.size(); ++i)
            items += (i ? ", " : "") + std::to_string(i) + " \"" + p.itemNames[i] + "\"";
        return items;
    }
    case Param::Type_Color:
        return "0 to 1 each";
    default:
        return "";
    }
}

// A choice's default is shown as its index, matching the indices rangeText prints. A colour is
// three space-separated numbers, such as green giving "0 1 0". A text default is quoted, and an
// empty one is shown as the word empty, not as a pair of quotes.
std::string defaultText(const Param& p) {
    const Param::Value& v = p.defaultValue;
    switch (p.type) {
    case Param::Type_Int:
    case Param::Type_Choice:
        return std::to_string(v.integer());
    case Param::Type_Float:
        return number(v.real());
    case Param::Type_Bool:
        return v.boolean() ? "true" : "false";
    case Param::Type_Color:
        return number(v.slots[0]) + " " + number(v.slots[1]) + " " + number(v.slots[2]);
    default:
        return v.text.empty() ? "empty" : "\"" + v.text + "\"";
    }
}

} // namespace

// Returns the whole page as one string. If wordsFor throws partway through, the partly built text
// is dropped with the stream.
std::string parametersMarkdown(const Parameters& set) {
    std::ostringstream out;
    out << "# The parameters\n\n"
           "<!-- Made by velkey_docs from the parameter table (hostapp/parameter_docs.cpp); the\n"
           "     tests check that it is current. -->\n\n"
           "Every setting of Velkey is one of these parameters. Their names are the keys of "
           "preset\n"
           "files (`name: value` lines) and of the user defaults, and what `velkey key --set\n"
           "\"NAME=VALUE\"` takes; a value is written as in a preset: numbers with a point, "
           "`true`\n"
           "or `false`, a choice by its index or its label, a colour as three numbers 0 to 1, a\n"
           "text in double quotes (`--set` also takes it bare). \"Batch\" tells whether `velkey "
           "key`\n"
           "reads the parameter; the others only matter in the editing window.\n\n"
           "| # | name | what it does | type | range | default | option | batch |\n"
           "|---|---|---|---|---|---|---|---|\n";
    // The # column is the parameter's index in the set, the same number a preset accepts for a
    // choice's index position in this table.
    for (Index i = 0; i < set.size(); ++i) {
        const Param& p = set.param(i);
        const Words& w = wordsFor(p);
        out << "| " << i << " | `" << p.name << "` | " << w.what << " | " << typeText(p) << " | "
            << rangeText(p) << " | " << defaultText(p) << " | " << w.option << " | "
            << (w.batch ? "yes" : "no") << " |\n";
    }
    return out.str();
}

// Builds a section 1 page: a synopsis per subcommand, each subcommand's own help, every parameter,
// then the fixed files and exit-status sections.
std::string manPage(const Parameters& set, const CLI::App& program) {
    std::ostringstream out;
    // Roff reads a backslash as an escape and may render a plain hyphen as a dash. So each
    // backslash becomes \e, which prints a backslash, and each hyphen becomes \-, which keeps
    // option names typable from the page.
    const auto escaped = [](std::string text) {
        std::string e;
        for (const char c : text) {
            if (c == '\\')
                e += "\\e";
            else if (c == '-')
                e += "\\-";
            else
                e += c;
        }
        return e;
    };
    // An empty filter takes every subcommand, in the order the program holds them.
    const std::vector<const CLI::App*> commands = program.get_subcommands({});
    out << ".TH VELKEY 1\n.SH NAME\nvelkey \\- key still photographs shot against a green or "
           "blue backing\n.SH SYNOPSIS\n";
    // Each command gets a bold line with [OPTIONS] and its positional arguments in italics. An
    // ellipsis marks an argument that takes more than one item, and .br keeps each command on its
    // own line.
    for (const CLI::App* command : commands) {
        out << ".B velkey " << command->get_name() << "\n[\\fIOPTIONS\\fR]";
        for (const CLI::Option* o : command->get_options())
            if (o->get_positional())
                out << " \\fI" << escaped(o->get_name()) << "\\fR"
                    << (o->get_items_expected_max() > 1 ? "\\&..." : "");
        out << "\n.br\n";
    }
    out << ".SH DESCRIPTION\n";
    // The help text sits between .nf and .fi so roff keeps CLI11's own line breaks and alignment
    // instead of refilling them.
    for (const CLI::App* command : commands)
        out << ".SS velkey " << command->get_name() << "\n.nf\n"
            << escaped(command->help("velkey")) << "\n.fi\n";
    out << ".SH PARAMETERS\n";
    // Each parameter becomes a tagged paragraph with its name in bold. For example, a whole number
    // from 0 to 100 defaulting to 50 reads "(whole number; 0 to 100; default 50)", and a parameter
    // that is not batch adds "; not read by velkey key".
    for (Index i = 0; i < set.size(); ++i) {
        const Param& p = set.param(i);
        const Words& w = wordsFor(p);
        out << ".TP\n.B \"" << escaped(p.name) << "\"\n"
            << escaped(std::string(w.what)) << " (" << escaped(typeText(p));
        if (const std::string r = rangeText(p); !r.empty()) out << "; " << escaped(r);
        out << "; default " << escaped(defaultText(p))
            << (w.batch ? "" : "; not read by velkey key") << ")\n";
    }
    out << ".SH FILES\n$XDG_CONFIG_HOME/velkey/chromakey.json (~/.config/velkey/chromakey.json): "
           "the user defaults\n.SH EXIT STATUS\n0 every picture written, 1 a picture was not "
           "written, 2 bad usage (nothing written), 130 cancelled; each command's own are under "
           "it above\n";
    return out.str();
}

// Returns a script that defines _velkey and registers it for velkey. The first word completes
// commands and --help/--version. The words after --format, --spill, --set and --out get fixed or
// directory completions. A word starting with "-" completes the current command's options, and
// anything else completes file names.
std::string bashCompletion(const Parameters& set, const CLI::App& program) {
    // One case per command: its options.
    std::string commands, optionCases;
    // Each command adds its name to the first-word list and a case branch offering all its long
    // (--name) and short (-n) option names.
    for (const CLI::App* command : program.get_subcommands({})) {
        commands += " " + command->get_name();
        std::string options;
        for (const CLI::Option* o : command->get_options()) {
            for (const std::string& name : o->get_lnames())
                options += " --" + name;
            for (const std::string& name : o->get_snames())
                options += " -" + name;
        }
        optionCases += "            " + command->get_name() + ") COMPREPLY=($(compgen -W '" +
                       options + "' -- \"$cur\")) ;;\n";
    }
    // Each name is followed by "=" so completing a --set word leaves the user at the value, as in
    // key data=.
    std::string names; // a bash array of quoted words
    for (Index i = 0; i < set.size(); ++i)
        names += " '" + set.param(i).name + "='"; // names hold no single quote
    // In the --set branch, IFS is set to a newline. "${names[*]}" then joins the array with
    // newlines and compgen splits on them, so a name with spaces such as 'key data=' stays one
    // candidate.
    return "# bash completion for velkey\n"
           "_velkey() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    if [[ $COMP_CWORD -eq 1 ]]; then COMPREPLY=($(compgen -W '" +
           commands +
           " --help --version' -- \"$cur\")); return; fi\n"
           "    case $prev in\n"
           "        --format) COMPREPLY=($(compgen -W 'png tiff jpg' -- \"$cur\")); return ;;\n"
           "        --spill) COMPREPLY=($(compgen -W 'complement solid defocus\\ background' -- "
           "\"$cur\")); return ;;\n"
           "        --set) local IFS=$'\\n' names=(" +
           names +
           "); COMPREPLY=($(compgen -W \"${names[*]}\" -- \"$cur\")); return ;;\n"
           "        --out) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        case ${COMP_WORDS[1]} in\n" +
           optionCases +
           "        esac\n"
           "        return\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _velkey velkey\n";
}

/*
 * Fills the PostScript tool's text table: 34 option names, each immediately followed by its help
 * text. Then come 14 texts for its version line, usage, errors and file extensions, giving
 * kPsOptionStringCount = 2 * 34 + 14 = 82. The table is constexpr, so the static_asserts below
 * check its entries while compiling, and a failing one stops the build.
 */
#include "engine/tables/PsOptionStrings.h"

#include <string_view>

#include "engine/reader/settings/EngineStart.h"

namespace tv {

// clang-format off
constexpr TextSet<kPsOptionStringCount> PsOptionStrings = {
    "-f", "first page to print",
    "-l", "last page to print",
    "-level1", "generate Level 1 PostScript",
    "-level1sep", "generate Level 1 separable PostScript",
    "-level2", "generate Level 2 PostScript",
    "-level2sep", "generate Level 2 separable PostScript",
    "-level3", "generate Level 3 PostScript",
    "-level3sep", "generate Level 3 separable PostScript",
    "-eps", "generate Encapsulated PostScript (EPS)",
    "-form", "generate a PostScript form",
    "-opi", "generate OPI comments",
    "-noembt1", "don't embed Type 1 fonts",
    "-noembtt", "don't embed TrueType fonts",
    "-noembcidps", "don't embed CID PostScript fonts",
    "-noembcidtt", "don't embed CID TrueType fonts",
    "-preload", "preload images and forms",
    "-paper", "paper size (letter, legal, A4, A3, match)",
    "-paperw", "paper width, in points",
    "-paperh", "paper height, in points",
    "-nocrop", "don't crop pages to CropBox",
    "-expand", "expand pages smaller than the paper size",
    "-noshrink", "don't shrink pages larger than the paper size",
    "-nocenter", "don't center pages smaller than the paper size",
    "-pagecrop", "treat the CropBox as the page size",
    "-duplex", "enable duplex printing",
    "-opw", "owner password (for encrypted files)",
    "-upw", "user password (for encrypted files)",
    "-q", "don't print any messages or errors",
    // the engine's configuration file name
    "-cfg", "configuration file to use in place of quozrc",
    "-v", "print copyright and version info",
    "-h", "print usage information",
    "-help", "print usage information",
    "--help", "print usage information",
    "-?", "print usage information",
    // version line, usage and errors
    "Tessaly Vellumark version %s\n",
    "%s\n",
    "Tessaly Vellumark",
    "<PDF-file> [<PS-file>]",
    "Error: use only one of the 'level' options.\n",
    "Error: use only one of -eps and -form\n",
    "Error: forms are only available with Level 2 output.\n",
    "Invalid paper size\n",
    "Printing this document is not allowed.",
    ".pdf", ".PDF", ".eps", ".ps",
    "EPS and form files can only contain one page.",
};

static_assert(AllTextsPresent(PsOptionStrings));
// Index 2 * 34 + 2 = 70 skips the 68 option and help texts and the version and "%s\n" lines,
// landing on the tool name entry, so that entry and kPsToolName cannot drift apart. Index 2 * 28 +
// 1 = 57 is the help text of option 28, -cfg, counting from 0.
static_assert(PsOptionStrings[2 * kPsOptionCount + 2] == kPsToolName);
// The help text of -cfg names the engine's configuration file.
static_assert(PsOptionStrings[2 * 28 + 1].ends_with(std::string_view(kConfigFileName)));

// clang-format on

}  // namespace tv

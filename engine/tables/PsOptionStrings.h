// Texts of a command-line tool that converts PDF documents to PostScript and
// that the system does not contain: 34 option names each followed by its help
// text, then its version, usage and error texts and four file-name
// extensions. No code reads them; the system has no command line.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/tables/TextSet.h"

namespace tv {

inline constexpr std::size_t kPsOptionCount = 34;
inline constexpr std::size_t kPsOptionStringCount = 2 * kPsOptionCount + 14;

// The tool carries the product's name.
inline constexpr std::string_view kPsToolName = "Tessaly Vellumark";

extern const TextSet<kPsOptionStringCount> PsOptionStrings;

}  // namespace tv

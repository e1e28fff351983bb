// Five small text sets of modules the system does not contain: an image-dump
// output module, a pair of name texts, a PNM bitmap writer, a rasteriser's
// debug trace and a command-line argument parser; and one integer table of
// the same modules. No code reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/tables/TextSet.h"

namespace tv {

inline constexpr std::size_t kImageDumpStringCount = 22;
inline constexpr std::size_t kNotdefStringCount = 2;
inline constexpr std::size_t kPnmStringCount = 7;
inline constexpr std::size_t kRasterDebugStringCount = 17;
inline constexpr std::size_t kArgParserStringCount = 12;
inline constexpr std::size_t kFixedIntegerCount = 12;

// Output file names from a root name and a serial number, open modes, the
// message for a file that cannot be opened and PNM header lines.
extern const TextSet<kImageDumpStringCount> ImageDumpStrings;
extern const TextSet<kNotdefStringCount> NotdefStrings;
// Headers of the three raw PNM kinds with their open modes.
extern const TextSet<kPnmStringCount> PnmStrings;
// Trace formats of the drawing operations and the path point and segment
// markers.
extern const TextSet<kRasterDebugStringCount> RasterDebugStrings;
// The pieces of a usage listing.
extern const TextSet<kArgParserStringCount> ArgParserStrings;

extern const std::array<std::int32_t, kFixedIntegerCount> FixedIntegerTable;

}  // namespace tv

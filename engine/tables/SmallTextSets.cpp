/*
 * Defines the five constexpr text sets and the integer table declared in the header, each sized by
 * its count constant there. The image-dump set repeats its eight bitmap and JPEG texts before
 * adding six pixel-map ones: 8 + 8 + 6 = 22. One static_assert at the end checks the text sets
 * while compiling.
 */
#include "engine/tables/SmallTextSets.h"

namespace tv {

// clang-format off
constexpr TextSet<kImageDumpStringCount> ImageDumpStrings = {
    // bitmaps and JPEG images
    "%s-%03d.jpg", "wb", "Couldn't open image file '{0:s}'",
    "%s-%03d.pbm", "wb", "Couldn't open image file '{0:s}'", "P4\n", "%d %d\n",
    // the same, then pixel maps
    "%s-%03d.jpg", "wb", "Couldn't open image file '{0:s}'",
    "%s-%03d.pbm", "wb", "Couldn't open image file '{0:s}'", "P4\n", "%d %d\n",
    "%s-%03d.ppm", "wb", "Couldn't open image file '{0:s}'", "P6\n", "%d %d\n", "255\n",
};

constexpr TextSet<kNotdefStringCount> NotdefStrings = {".notdef", "custom"};

// Two open modes and five header formats; the P6 header appears twice.
constexpr TextSet<kPnmStringCount> PnmStrings = {
    "wb",
    "P4\n%d %d\n",
    "P5\n%d %d\n255\n",
    "P6\n%d %d\n255\n",
    "P6\n%d %d\n255\n",
    "wb",
    "P5\n%d %d\n255\n",
};

// Five operation formats, one point format with four markers, and one segment format with three
// marker-and-blank pairs: 5 + 5 + 7 = 17.
constexpr TextSet<kRasterDebugStringCount> RasterDebugStrings = {
    "stroke [dash:%d] [width:%.2f]:\n",
    "fill [eo:%d]:\n",
    "fillChar: x=%.2f y=%.2f c=%3d=0x%02x='%c'\n",
    "fillImageMask: w=%d h=%d mat=[%.2f %.2f %.2f %.2f %.2f %.2f]\n",
    "drawImage: srcMode=%d srcAlpha=%d w=%d h=%d mat=[%.2f %.2f %.2f %.2f %.2f %.2f]\n",
    // a path point and its four markers
    "  %3d: x=%8.2f y=%8.2f%s%s%s%s\n",
    " first", " last", " closed", " curve",
    // a path segment and its three markers, each with its blank alternative
    "  %4d: x0=%8.2f y0=%8.2f x1=%8.2f y1=%8.2f %s%s%s\n",
    "H", " ", "V", " ", "P", " ",
};

// Each value 0 to 5 appears twice in rising order, twelve entries matching kFixedIntegerCount.
constexpr std::array<std::int32_t, kFixedIntegerCount> FixedIntegerTable = {
    0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5,
};

constexpr TextSet<kArgParserStringCount> ArgParserStrings = {
    "--",   "Usage: %s [options]", " %s",  "\n", "  %s", " <int>",
    " <fp>", " <string>",          "%-*s", ": %s", "\n", "Internal error in arg table\n",
};

// The integer table is not a text set and is not part of this check.
static_assert(AllTextsPresent(ImageDumpStrings) && AllTextsPresent(NotdefStrings) &&
              AllTextsPresent(PnmStrings) && AllTextsPresent(RasterDebugStrings) &&
              AllTextsPresent(ArgParserStrings));

// clang-format on

}  // namespace tv

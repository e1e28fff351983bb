/*
 * Defines the fixed texts declared in the header as read-only C-string arrays. Each array is sized
 * by its count constant, so an initialiser list longer than the count fails to compile. The trace
 * texts are grouped by the stage they describe: 5 + 4 + 6 + 3 + 6 + 6 + 7 + 4 + 3 = 44 entries.
 */
#include "engine/tables/ErrorCategoryNames.h"

namespace tv {

// Eight entries, one per category, filling kErrorCategoryCount exactly.
const char* const ErrorCategoryNames[kErrorCategoryCount] = {
    "Syntax Warning", "Syntax Error",     "Config Error",          "Command Line Error",
    "I/O Error",      "Permission Error", "Unimplemented Feature", "Internal Error",
};

// Both shapes end with a newline; the positioned one prints the position as a decimal integer in
// parentheses.
const char* const kReportShapeWithPosition = "%s (%d): %s\n";
const char* const kReportShapeWithoutPosition = "%s: %s\n";

// Each word line ends with an opening quote, and the next entry, "'\n", closes it, so the word's
// text goes between the two.
const char* const TextLayoutTraceTexts[kTextLayoutTraceTextCount] = {
    // initial words
    "*** initial words ***\n",
    "    word: x=%.2f..%.2f y=%.2f..%.2f base=%.2f fontSize=%.2f rot=%d link=%p '",
    "'\n",
    "\n",
    "underline: x=%g..%g y=%g..%g horiz=%d\n",
    // rotation
    "*** rotation ***\n",
    "  %d: %6d\n",
    "  primary rot = %d\n",
    "\n",
    // blocks
    "*** blocks ***\n",
    "block: rot=%d x=%.2f..%.2f y=%.2f..%.2f\n",
    "  line: x=%.2f..%.2f y=%.2f..%.2f base=%.2f\n",
    "    word: x=%.2f..%.2f y=%.2f..%.2f base=%.2f fontSize=%.2f space=%d: '",
    "'\n",
    "\n",
    // direction
    "*** direction ***\n",
    "lrCount = %d\n",
    "primaryLR = %d\n",
    // blocks after column assignment
    "*** blocks, after column assignment ***\n",
    "block: rot=%d x=%.2f..%.2f y=%.2f..%.2f col=%d nCols=%d\n",
    "  line: col[0]=%d\n",
    "    word: x=%.2f..%.2f y=%.2f..%.2f base=%.2f fontSize=%.2f space=%d: '",
    "'\n",
    "\n",
    // blocks after the yx sort
    "*** blocks, after yx sort ***\n",
    "block: rot=%d x=%.2f..%.2f y=%.2f..%.2f space=%.2f..%.2f\n",
    "  line:\n",
    "    word: x=%.2f..%.2f y=%.2f..%.2f base=%.2f fontSize=%.2f space=%d: '",
    "'\n",
    "\n",
    // flows
    "*** flows ***\n",
    "flow: x=%.2f..%.2f y=%.2f..%.2f pri:%.2f..%.2f\n",
    "  block: rot=%d x=%.2f..%.2f y=%.2f..%.2f pri=%.2f..%.2f\n",
    "    line:\n",
    "      word: x=%.2f..%.2f y=%.2f..%.2f base=%.2f fontSize=%.2f space=%d: '",
    "'\n",
    "\n",
    // line fragments
    "*** line fragments ***\n",
    "frag: x=%.2f..%.2f y=%.2f..%.2f base=%.2f '",
    "'\n",
    "\n",
    // last
    "-",
    "ab",
    "wb",
};

}  // namespace tv

#include "engine/tables/AnnotAppearanceStrings.h"

namespace tv {

// clang-format off
constexpr TextSet<kAnnotAppearanceStringCount> AnnotAppearanceStrings = {
    // annotation rectangle
    "Subtype", "Rect", "Bad bounding box for annotation",
    // flags and border: the five border styles solid, dashed, beveled, inset,
    // underline
    "F", "BS", "S", "S", "D", "B", "I", "U", "W", "D", "Border", "C",
    // appearance selection
    "AP", "AS", "N", "Off", "N", "N", "OC",
    // widget background: width, height
    "Widget", "MK", "BG", "0 0 {0:.2f} {1:.2f} re f\n",
    // field kind
    "FT", "Ff", "BC", "BG", "CA", "Btn",
    // border drawing: dash pattern and line width, twice; the border
    // rectangle (one offset for both corner coordinates)
    "[", " {0:.2f}", "] 0 d\n", "{0:.2f} w\n", "{0:.2f} w\n",
    "[", " {0:.2f}", "] 0 d\n", "{0:.2f} w\n",
    "{0:.2f} {0:.2f} {1:.2f} {2:.2f} re s\n",
    // the beveled and inset styles' six-point polygons
    "0 0 m\n", "0 {0:.2f} l\n", "{0:.2f} {1:.2f} l\n", "{0:.2f} {1:.2f} l\n",
    "{0:.2f} {1:.2f} l\n", "{0:.2f} {0:.2f} l\n", "f\n",
    "0 0 m\n", "{0:.2f} 0 l\n", "{0:.2f} {1:.2f} l\n", "{0:.2f} {1:.2f} l\n",
    "{0:.2f} {1:.2f} l\n", "{0:.2f} {0:.2f} l\n", "f\n",
    // underline, then the clip to the inner rectangle
    "{0:.2f} w\n", "0 0 m {0:.2f} 0 l s\n", "{0:.2f} {0:.2f} {1:.2f} {2:.2f} re W n\n",
    // field values
    "DR", "Font", "DA", "DA", "R", "Btn", "CA", "V", "BC", "V", "Off", "3", "Tx", "V", "DV",
    "Q", "MaxLen", "Ch", "Q", "V", "Opt", "V", "TI", "Sig", "Unknown field type",
    // appearance form object
    "Length", "Subtype", "Form", "BBox", "Resources",
    // colour setting: components and an operator
    "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:c}\n", "{0:.2f} {1:.2f} {2:.2f} {3:s}\n", "rg", "RG",
    "{0:.2f} {1:c}\n",
    // default appearance text
    "Tf", "Tm", "/ZaDb", "/ZaDb", "Unknown font in field's DA string",
    "Invalid font name in 'Tf' operator in field's DA string",
    "Missing 'Tf' operator in field's DA string",
    // text field drawing: marked content, rotations by a quarter, a half and
    // three quarters of a turn
    "/Tx BMC\n", "q\n", "0 1 -1 0 {0:.2f} 0 cm\n", "-1 0 0 -1 {0:.2f} {1:.2f} cm\n",
    "0 -1 1 0 0 {0:.2f} cm\n", "BT\n",
    // first run
    "{0:.2f}", "{0:.2f}", "1 0 0 1 0 {0:.2f} Tm\n", "{0:.2f} {1:.2f} Td\n", "\\{0:03o}", ") Tj\n",
    // second run
    "{0:.2f}", "{0:.2f}", "{0:.2f}", "1 0 0 1 {0:.2f} {1:.2f} Tm\n", "{0:.2f} 0 Td\n",
    "{0:.2f} 0 Td\n", ") Tj\n",
    // third run
    "{0:.2f}", "{0:.2f}", "{0:.2f}", "1 0 0 1 {0:.2f} {1:.2f} Tm\n", "\\{0:03o}", ") Tj\n",
    "ET\n", "Q\n", "EMC\n",
    // list box drawing
    "Tf", "Tm", "Unknown font in field's DA string",
    "Invalid font name in 'Tf' operator in field's DA string",
    "Missing 'Tf' operator in field's DA string", "{0:.2f}", "q\n", "0 g f\n",
    "{0:.2f} {1:.2f} {2:.2f} {3:.2f} re f\n", "BT\n", "{0:.2f}", "{0:.2f}",
    "1 0 0 1 {0:.2f} {1:.2f} Tm\n", "1 g\n", "\\{0:03o}", ") Tj\n", "ET\n", "Q\n",
    // circles: a full circle of four Bezier segments, then two half circles
    "{0:.2f} {1:.2f} m\n", "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n",
    "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n",
    "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n",
    "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", "f\n", "s\n",
    "{0:.2f} {1:.2f} m\n", "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n",
    "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", "S\n",
    "{0:.2f} {1:.2f} m\n", "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n",
    "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", "S\n",
    // field tree
    "Parent", "Link", "Fields", "Kids", "Parent",
};

static_assert(AllTextsPresent(AnnotAppearanceStrings));

// clang-format on

}  // namespace tv

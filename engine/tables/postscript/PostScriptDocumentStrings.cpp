/*
 * Assembles one joined set of PostScript document texts from per-topic sets at compile time, then
 * derives two tables from it. The join order fixes each text's index. kCMapEnd takes slots 0 and
 * 1, so the CMap prolog table can end with pointers to them. kBaseFontNames takes the next
 * fourteen slots, which the base-font table pairs with its values. Brace markers and printf-style
 * patterns are kept as plain texts; nothing here fills them in.
 */
#include "engine/tables/postscript/PostScriptOutputStrings.h"

namespace tv {

// clang-format off
namespace {

// The last two lines of the CMap prolog.
constexpr TextSet<2> kCMapEnd = {"end", "end"};

// Row names of PostScriptBaseFontTable, in its row order.
constexpr TextSet<14> kBaseFontNames = {
    "Courier",      "Courier-Oblique",  "Courier-Bold", "Courier-BoldOblique",
    "Helvetica",    "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
    "Times-Roman",  "Times-Italic",     "Times-Bold",   "Times-BoldItalic",
    "Symbol",       "ZapfDingbats",
};

// Each error text takes a name as string argument 0; "w" appears twice as its own entry rather
// than being shared.
constexpr TextSet<6> kOutputFile = {
    "-",
    "w",
    "Couldn't run print command '{0:s}'",
    "Print commands are not supported ('{0:s}')",
    "w",
    "Couldn't open PostScript file '{0:s}'",
};

// Section markers, each a whole line ending in a newline, in the order the sections open and
// close.
constexpr TextSet<6> kDocumentStructure = {
    "%%BeginProlog\n", "%%EndProlog\n", "%%BeginSetup\n",
    "%%EndSetup\n",    "%%Trailer\n",   "%%EOF\n",
};

// The first three texts are alternative first lines for a plain, EPS or resource-form document.
// The medium line reuses arguments 1 and 2: with 612 and 792 it reads "%%<arg 0> 612x792 612 792 0
// () ()", and "DocumentMedia:" and "+" stand apart for the continuation lines.
constexpr TextSet<22> kDocumentHeader = {
    "%!PS-Adobe-3.0\n",
    "%!PS-Adobe-3.0 EPSF-3.0\n",
    "%!PS-Adobe-3.0 Resource-Form\n",
    "%Version: {0:s}\n",
    "Creator",
    "%%Creator: ",
    "Title",
    "%%Title: ",
    "%%LanguageLevel: {0:d}\n",
    "%%DocumentProcessColors: (atend)\n",
    "%%DocumentCustomColors: (atend)\n",
    "%%DocumentSuppliedResources: (atend)\n",
    // a medium named by its size: the first line, then continuation lines
    "%%{0:s} {1:d}x{2:d} {1:d} {2:d} 0 () ()\n",
    "DocumentMedia:",
    "+",
    "%%DocumentMedia: plain {0:d} {1:d} 0 () ()\n",
    "%%BoundingBox: 0 0 {0:d} {1:d}\n",
    "%%Pages: {0:d}\n",
    "%%EndComments\n",
    "%%BeginDefaults\n",
    "%%PageMedia: plain\n",
    "%%EndDefaults\n",
};

// Integer bounding box first, then the high-resolution one, whose .6g keeps six significant
// digits, so 12.3456789 prints as 12.3457.
constexpr TextSet<3> kEpsHeader = {
    "%%BoundingBox: {0:d} {1:d} {2:d} {3:d}\n",
    "%%HiResBoundingBox: {0:.6g} {1:.6g} {2:.6g} {3:.6g}\n",
    "%%EndComments\n",
};

// The form header opens a 32-entry dictionary with an identity matrix; the bounding box takes four
// integers.
constexpr TextSet<5> kFormHeader = {
    "%%EndComments\n",
    "32 dict dup begin\n",
    "/BBox [{0:d} {1:d} {2:d} {3:d}] def\n",
    "/FormType 1 def\n",
    "/Matrix [1 0 0 1 0 0] def\n",
};

// The bare "{0:s}\n" texts each write one supplied line unchanged.
constexpr TextSet<7> kProcSetResource = {
    "%%BeginResource: procset vrex {0:s} 0\n",
    "%%Copyright: {0:s}\n",
    "{0:s}\n",  // one prolog line
    "%%EndResource\n",
    "{0:s}\n",
    "vrex end begin dup begin\n",
    "vrex begin\n",
};

// Key names stand as separate texts, "DR" twice, so each keeps its own slot in the joined set.
constexpr TextSet<9> kSetup = {
    "Resources",
    "DR",
    "Fields",
    "DR",
    "{0:s} pdfSetup\n",
    "true",
    "false",
    "{0:d} {1:d} pdfSetupPaper\n",
    "/opiMatrix matrix currentmatrix def\n",
};

// Each process colour name carries its leading space so it can follow "%%DocumentProcessColors:"
// directly, with "\n" closing the line; custom colours use a lone space as separator.
constexpr TextSet<16> kDocumentEnd = {
    "pdfEndPage\n",
    "/Foo exch /Form defineresource pop\n",
    "end\n",
    "%%DocumentSuppliedResources:\n",
    "%%DocumentProcessColors:", " Cyan", " Magenta", " Yellow", " Black", "\n",
    "%%DocumentCustomColors:", " ", "\n",
    "%%CMYKCustomColor:\n", "%%+ {0:.4g} {1:.4g} {2:.4g} {3:.4g} ", "\n",
};

// The Type 3 name pattern takes two integers: 3 and 7 give "T3_3_7".
constexpr TextSet<6> kResourceWalk = {
    "XObject", "Resources", "Pattern", "Resources", "Font", "T3_{0:d}_{1:d}",
};

// "c%02x" is a printf-style pattern rather than a brace one, so 10 would become "c0a"; the two
// pdfMakeFont16 lines differ only in the procedure name they end with.
constexpr TextSet<18> kFontSetup = {
    "Couldn't find a font to substitute for '{0:s}' ('{1:s}' character collection)",
    "(unnamed)",
    "(unknown)",
    "Couldn't find a font to substitute for '{0:s}'",
    "(unnamed)",
    "Couldn't find Unicode map for 16-bit font encoding '{0:t}'",
    "/F{0:d}_{1:d} /{2:t} {3:d} pdfMakeFont16L3\n",
    "/F{0:d}_{1:d} /{2:t} {3:d} pdfMakeFont16\n",
    // operands of pdfMakeFont: the encoding array follows
    "/F{0:d}_{1:d} /{2:t} {3:.6g} {4:.6g}\n",
    "[ ", "  ", "c%02x", "/", ".notdef", " ", "]\n", "\n",
    "pdfMakeFont\n",
};

// The opening trio "%%BeginResource: font", "%%+ font ", "\n" repeats once per font kind, so every
// kind has its own indexes. The Type 3 resource opened by the last three texts closes with the
// final text of kType3Font. One message uses printf-style "%s" instead of a brace marker.
constexpr TextSet<58> kFontEmbedding = {
    "Embedded font file object is not a stream",
    "Embedded font stream is missing its dictionary",
    "Length1",
    "Length2",
    "Length3",
    "Missing length fields in embedded font stream dictionary",
    // an embedded Type 1 font, with the zeros that follow its encrypted part
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n",
    "Unexpected end of file in embedded font stream",
    "0000000000000000000000000000000000000000000000000000000000000000\n",
    "cleartomark\n",
    "%%EndResource\n",
    // an external font file
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n",
    "rb",
    "Couldn't open external font file",
    "%%EndResource\n",
    // Type 1C, OpenType and TrueType fonts
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n", "%%EndResource\n",
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n", "%%EndResource\n",
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n", "%%EndResource\n",
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n", "%%EndResource\n",
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n", "%%EndResource\n",
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n", "%%EndResource\n",
    // an external TrueType font
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n",
    "Couldn't find a mapping to Unicode for font '{0:s}'",
    "(unnamed)",
    "TrueType font '%s' does not allow embedding",
    "(unnamed)",
    "%%EndResource\n",
    // CID fonts
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n", "%%EndResource\n",
    // a Type 3 font: its resource closes at the end of the font's texts
    "%%BeginResource: font {0:t}\n", "%%+ font ", "\n",
};

// The encoding starts with all 256 codes at /.notdef. BuildChar looks a code up in Encoding and
// hands the resulting name to BuildGlyph, which falls back to /.notdef when CharProcs lacks that
// name.
constexpr TextSet<27> kType3Font = {
    "8 dict begin\n",
    "/FontType 3 def\n",
    "/FontMatrix [{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] def\n",
    "/FontBBox [{0:.6g} {1:.6g} {2:.6g} {3:.6g}] def\n",
    "/Encoding 256 array def\n",
    "  0 1 255 { Encoding exch /.notdef put } for\n",
    "/BuildGlyph {\n",
    "  exch /CharProcs get exch\n",
    "  2 copy known not { pop /.notdef } if\n",
    "  get exec\n",
    "} bind def\n",
    "/BuildChar {\n",
    "  1 index /Encoding get exch get\n",
    "  1 index /BuildGlyph get exec\n",
    "} bind def\n",
    "/CharProcs {0:d} dict def\n",
    "CharProcs begin\n",
    // one glyph procedure
    "/",
    " {\n",
    "{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g} setcachedevice\n",
    "{0:.6g} {1:.6g} setcharwidth\n",
    "Q\n",
    "} def\n",
    "end\n",
    "currentdict end\n",
    "/{0:t} exch definefont pop\n",
    "%%EndResource\n",
};

// Two integers: 2 and 5 give "FF2_5".
constexpr TextSet<1> kNamePattern = {"FF{0:d}_{1:d}"};

// Image data goes into a named array: with 4, "Im", 10 and 0 the first line reads "4 array dup
// /ImData_10_0 exch def". The hexadecimal "<" and ASCII85 "<~" openings each have a matching ">
// put" or "~> put". Where a text also carries markers, "{{" writes one literal brace.
constexpr TextSet<31> kImageAndFormPredefinition = {
    "XObject",
    "Subtype",
    "Image",
    "Mask",
    "Image in resource dict is not an indirect reference",
    "{0:d} array dup /{1:s}Data_{2:d}_{3:d} exch def\n",
    "Mask",
    "Im",
    // hexadecimal or ASCII85 strings put into the array
    "dup 0 <",
    "dup 0 <~",
    "> put\n",
    "~> put\n",
    "dup {0:d} <",
    "dup {0:d} <~",
    "> put\n",
    "~> put\n",
    "{0:d} <> put\n",
    "pop\n",
    // forms
    "XObject",
    "Subtype",
    "Form",
    "Form in resource dict is not an indirect reference",
    "BBox",
    "Bad form bounding box",
    "Matrix",
    "Resources",
    "/f_{0:d}_{1:d} {{\n",
    "q\n",
    "[{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] cm\n",
    "Q\n",
    "} def\n",
};

// The two Decode arrays serve one and three components, matching the gray and RGB colour-space
// lines; the closing message is one text split over two literals.
constexpr TextSet<23> kInlineImage = {
    "gsave\n",
    "[{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] concat\n",
    "{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] pdfIm1\n",
    "{0:02x}",
    "{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] pdfIm1Sep\n",
    "{0:02x}",
    "/DeviceGray setcolorspace\n",
    "/DeviceRGB setcolorspace\n",
    "<<\n  /ImageType 1\n",
    "  /Width {0:d}\n",
    "  /Height {0:d}\n",
    "  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n",
    "  /BitsPerComponent 8\n",
    "  /Decode [0 1]\n",
    "  /Decode [0 1 0 1 0 1]\n",
    "  /DataSource currentfile\n",
    "    /ASCIIHexDecode filter\n",
    "    /ASCII85Decode filter\n",
    "    /RunLengthDecode filter\n",
    ">>\n",
    "image\n",
    "grestore\n",
    "This page uses transparency, and the PostScript output module was built "
    "without its raster renderer: the output may not be correct",
};

constexpr TextSet<31> kPageSetupAndEnd = {
    "%%Page: {0:d} {1:d}\n",
    "%%PageMedia: {0:d}x{1:d}\n",
    "%%PageBoundingBox: 0 0 {0:d} {1:d}\n",
    "%%BeginPageSetup\n",
    "%%PageOrientation: {0:s}\n",
    "Landscape",
    "Portrait",
    "{0:d} {1:d} pdfSetupPaper\n",
    "pdfStartPage\n",
    "90 rotate\n",
    "180 rotate\n",
    "270 rotate\n",
    "{0:.6g} {1:.6g} translate\n",
    "{0:.4f} {1:.4f} scale\n",
    "{0:.6g} {1:.6g} {2:.6g} {3:.6g} re W\n",
    "{0:d} {1:d} {2:d} {3:d} re W\n",
    // an EPS file
    "pdfStartPage\n",
    "90 rotate\n",
    "180 rotate\n",
    "270 rotate\n",
    "{0:.6g} {1:.6g} translate\n",
    // a form
    "/PaintProc {\n",
    "begin vrex begin\n",
    "pdfStartPage\n",
    "%%EndPageSetup\n",
    // page end
    "pdfEndPage\n",
    "end end\n",
    "} def\n",
    "end end\n",
    "showpage\n",
    "%%PageTrailer\n",
};

// The dash array is written in pieces: "[", one entry text per dash, then "] {0:.6g} d" with the
// phase as argument 0.
constexpr TextSet<11> kGraphicsState = {
    "q\n",
    "Q\n",
    "[{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] cm\n",
    "[",
    "{0:.6g}{1:w}",
    "] {0:.6g} d\n",
    "{0:d} i\n",
    "{0:d} j\n",
    "{0:d} J\n",
    "{0:.4g} M\n",
    "{0:.6g} w\n",
};

// Fill texts use lowercase operators and stroke texts the matching uppercase ones, in the same
// order; ck and CK take four reals plus a name as argument 5.
constexpr TextSet<28> kColour = {
    " cs\n",
    " CS\n",
    // filling
    "{0:.4g} g\n",
    "{0:.4g} {1:.4g} {2:.4g} {3:.4g} k\n",
    "[",
    " ",
    "{0:.4g}",
    "] sc\n",
    "{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} ({5:t}) ck\n",
    "{0:.4g} {1:.4g} {2:.4g} {3:.4g} k\n",
    // stroking
    "{0:.4g} G\n",
    "{0:.4g} {1:.4g} {2:.4g} {3:.4g} K\n",
    "[",
    " ",
    "{0:.4g}",
    "] SC\n",
    "{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} ({5:t}) CK\n",
    "{0:.4g} {1:.4g} {2:.4g} {3:.4g} K\n",
    // overprint and transfer functions
    "{0:s} op\n",
    "true",
    "false",
    "{0:s} OP\n",
    "true",
    "false",
    "setcolortransfer\n",
    "settransfer\n",
    "settransfer\n",
    "{} settransfer\n",
};

// The first Tm text fixes the scale at 0.00001 and takes only the translation as arguments.
constexpr TextSet<11> kTextState = {
    "/F{0:d}_{1:d} {2:.6g} Tf\n",
    "[0.00001 0 0 0.00001 {0:.6g} {1:.6g}] Tm\n",
    "[{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] Tm\n",
    "{0:.6g} Tc\n",
    "{0:d} Tr\n",
    "{0:.6g} Ts\n",
    "{0:.6g} Tw\n",
    "{0:.6g} Tz\n",
    "{0:.6g} {1:.6g} Td\n",
    "{0:.6g} TJmV\n",
    "{0:.6g} TJm\n",
};

constexpr TextSet<6> kPainting = {"currentpoint\n", "m\n", "Sf\n", "S\n", "f\n", "f*\n"};

// A tiling pattern drawn as a one-glyph Type 3 font, glyph x at code 120.
constexpr TextSet<31> kTilingPattern = {
    "8 dict begin\n",
    "/FontType 3 def\n",
    "/FontMatrix [1 0 0 1 0 0] def\n",
    "/FontBBox [{0:.6g} {1:.6g} {2:.6g} {3:.6g}] def\n",
    "/Encoding 256 array def\n",
    "  0 1 255 { Encoding exch /.notdef put } for\n",
    "  Encoding 120 /x put\n",
    "/BuildGlyph {\n",
    "  exch /CharProcs get exch\n",
    "  2 copy known not { pop /.notdef } if\n",
    "  get exec\n",
    "} bind def\n",
    "/BuildChar {\n",
    "  1 index /Encoding get exch get\n",
    "  1 index /BuildGlyph get exec\n",
    "} bind def\n",
    "/CharProcs 1 dict def\n",
    "CharProcs begin\n",
    "/x {\n",
    "{0:.6g} 0 {1:.6g} {2:.6g} {3:.6g} {4:.6g} setcachedevice\n",
    "1 0 setcharwidth\n",
    "{0:.6g} 0 setcharwidth\n",
    "} def\n",
    "end\n",
    "currentdict end\n",
    "/quozTile{0:d} exch definefont pop\n",
    "/quozTile{0:d} findfont setfont\n",
    "fCol\n",
    "gsave [{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] concat\n",
    "{0:d} 1 {1:d} {{ {2:.6g} exch {3:.6g} mul m {4:d} 1 {5:d} {{ pop (x) show }} for }} for\n",
    "grestore\n",
};

}  // namespace

// The declared count must equal the sum of the part sizes, 372, or the array types differ and
// compilation fails. Reordering the parts shifts every index that the two tables below rely on.
constexpr TextSet<kPostScriptDocumentStringCount> PostScriptDocumentStrings = JoinTextSets(
    kCMapEnd, kBaseFontNames, kOutputFile, kDocumentStructure, kDocumentHeader, kEpsHeader,
    kFormHeader, kProcSetResource, kSetup, kDocumentEnd, kResourceWalk, kFontSetup, kFontEmbedding,
    kType3Font, kNamePattern, kImageAndFormPredefinition, kInlineImage, kPageSetupAndEnd,
    kGraphicsState, kColour, kTextState, kPainting, kTilingPattern);

// Compilation stops here if any of the 372 texts is empty.
static_assert(AllTextsPresent(PostScriptDocumentStrings));

// Two CMaps that map each two-byte code from 0000 to ffff to the CID of equal value; the second is
// vertical through /WMode 1. The last two entries reuse the "end" texts at slots 0 and 1, whose
// views come from literals, so data() is null-terminated. The extra slot holds the null that ends
// the list.
constexpr std::array<const char*, kPostScriptCMapPrologLineCount + 1> PostScriptCMapPrologTable = {
    "/CIDInit /ProcSet findresource begin",
    "10 dict begin",
    "  begincmap",
    "  /CMapType 1 def",
    "  /CMapName /Identity-H def",
    "  /CIDSystemInfo 3 dict dup begin",
    "    /Registry (Adobe) def",
    "    /Ordering (Identity) def",
    "    /Supplement 0 def",
    "  end def",
    "  1 begincodespacerange",
    "    <0000> <ffff>",
    "  endcodespacerange",
    "  0 usefont",
    "  1 begincidrange",
    "    <0000> <ffff> 0",
    "  endcidrange",
    "  endcmap",
    "  currentdict CMapName exch /CMap defineresource pop",
    "end",
    "10 dict begin",
    "  begincmap",
    "  /CMapType 1 def",
    "  /CMapName /Identity-V def",
    "  /CIDSystemInfo 3 dict dup begin",
    "    /Registry (Adobe) def",
    "    /Ordering (Identity) def",
    "    /Supplement 0 def",
    "  end def",
    "  /WMode 1 def",
    "  1 begincodespacerange",
    "    <0000> <ffff>",
    "  endcodespacerange",
    "  0 usefont",
    "  1 begincidrange",
    "    <0000> <ffff> 0",
    "  endcidrange",
    "  endcmap",
    "  currentdict CMapName exch /CMap defineresource pop",
    PostScriptDocumentStrings[0].data(),  // ends Identity-V
    PostScriptDocumentStrings[1].data(),  // ends the CIDInit procedure set
    nullptr,
};

constexpr std::array<PostScriptBaseFont, kPostScriptBaseFontCount> PostScriptBaseFontTable = [] {
  // One value per row in kBaseFontNames order; Symbol and ZapfDingbats get 0.
  constexpr double kValues[kPostScriptBaseFontCount] = {
      0.6,   0.6,   0.6,   0.6,   0.833, 0.833, 0.889,
      0.889, 0.788, 0.722, 0.833, 0.778, 0,     0,
  };
  std::array<PostScriptBaseFont, kPostScriptBaseFontCount> table{};
  for (std::size_t i = 0; i < kPostScriptBaseFontCount; ++i) {
    // Skips kCMapEnd's two texts so row i points at name i: row 4 gets slot 6, "Helvetica".
    table[i] = {PostScriptDocumentStrings[kCMapEnd.size() + i].data(), kValues[i]};
  }
  return table;
}();

// Sixteen lowercase digits plus the terminating null; digit v sits at index v, so 11 gives 'b'.
constexpr char PostScriptHexDigits[17] = "0123456789abcdef";

// clang-format on

}  // namespace tv

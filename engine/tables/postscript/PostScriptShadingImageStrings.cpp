#include "engine/tables/postscript/PostScriptOutputStrings.h"

namespace tv {

// clang-format off
namespace {

// The variables and the func procedure that the prolog's shading painters
// read, and their calls.
constexpr TextSet<65> kShadings = {
    // function-based: two inputs
    "/mat [{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] def\n",
    "/n {0:d} def\n",
    "/func ", "def\n",  // one function between them
    "/func {\n", "2 copy\n", "exec\n", "3 1 roll\n", "} def\n",  // several
    "{0:.6g} {1:.6g} {2:.6g} {3:.6g} 0 funcSH\n",
    // axial: one input
    "/t0 {0:.6g} def\n", "/t1 {0:.6g} def\n", "/dt {0:.6g} def\n",
    "/x0 {0:.6g} def\n", "/y0 {0:.6g} def\n", "/dx {0:.6g} def\n",
    "/x1 {0:.6g} def\n", "/y1 {0:.6g} def\n", "/dy {0:.6g} def\n",
    "/xMin {0:.6g} def\n", "/yMin {0:.6g} def\n", "/xMax {0:.6g} def\n", "/yMax {0:.6g} def\n",
    "/n {0:d} def\n",
    "/func ", "def\n",
    "/func {\n", "dup\n", "exec\n", "exch\n", "} def\n",
    "{0:.6g} {1:.6g} 0 axialSH\n",
    // radial: one input
    "/x0 {0:.6g} def\n", "/x1 {0:.6g} def\n", "/dx {0:.6g} def\n",
    "/y0 {0:.6g} def\n", "/y1 {0:.6g} def\n", "/dy {0:.6g} def\n",
    "/r0 {0:.6g} def\n", "/r1 {0:.6g} def\n", "/dr {0:.6g} def\n",
    "/t0 {0:.6g} def\n", "/t1 {0:.6g} def\n", "/dt {0:.6g} def\n",
    "/n {0:d} def\n",
    "/encl {0:s} def\n", "true", "false",
    "/a1 {0:.6g} def\n", "/a2 {0:.6g} def\n",
    "/func ", "def\n",
    "/func {\n", "dup\n", "exec\n", "exch\n", "} def\n",
    "{0:.6g} {1:.6g} 0 radialSH\n",
    // the extended ends: a filled circle, or a circle and a quadrilateral
    // filled together by the even-odd rule
    "{0:.6g} radialCol aload pop k\n", "{0:.6g} radialCol sc\n",
    "{0:.6g} {1:.6g} {2:.6g} 0 360 arc h f*\n",
    "{0:.6g} radialCol aload pop k\n", "{0:.6g} radialCol sc\n",
    "{0:.6g} {1:.6g} {2:.6g} 0 360 arc h\n",
    "{0:.6g} {1:.6g} m {2:.6g} {3:.6g} l {4:.6g} {5:.6g} l {6:.6g} {7:.6g} l h f*\n",
};

constexpr TextSet<9> kClippingPaths = {
    "W\n",
    "W*\n",
    "Ws\n",
    "{0:.6g} {1:.6g} {2:.6g} {3:.6g} re\n",
    "{0:.6g} {1:.6g} {2:.6g} {3:.6g} re\n",
    "{0:.6g} {1:.6g} m\n",
    "{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g} c\n",
    "{0:.6g} {1:.6g} l\n",
    "h\n",
};

// The displacement array after a string, and the text clip.
constexpr TextSet<5> kTextShowing = {"\n[", "\n", "{0:.6g}", "] Tj\n", "Tclip\n"};

constexpr TextSet<16> kLevel1Images = {
    // data operands of pdfImM1a: inline hexadecimal strings, or a predefined
    // array, with the start index
    "[<", ">\n<", ">]\n", "0\n",
    "ImData_{0:d}_{1:d} 0\n",
    "{0:d} {1:d} {2:s} [{3:d} 0 0 {4:d} 0 {5:d}] pdfImM1a\n", "true", "false",
    "{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] pdfIm1\n",
    "{0:d} {1:d} {2:s} [{3:d} 0 0 {4:d} 0 {5:d}] pdfImM1\n", "true", "false",
    "{0:02x}", "{0:02x}",
    "{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] pdfIm1Sep\n", "{0:02x}",
};

constexpr TextSet<6> kImageClipRectangles = {
    "{0:d} array 0\n", "[{0:d} {1:d} {2:d} {3:d}] pr\n", "pop {0:d} {1:d} pdfImClip\n",
    "{0:d} array 0\n", "[{0:d} {1:d} {2:d} {3:d}] pr\n", "pop {0:d} {1:d} pdfImClip\n",
};

// An inline array of hexadecimal or ASCII85 strings, then the two data
// operands: its start index, or a predefined array with its start index.
constexpr TextSet<9> kImageDataOperands = {
    "[<", "[<~", ">\n<", "~>\n<~", ">\n", "~>\n", "<>]\n", "0\n", "ImData_{0:d}_{1:d} 0\n",
};

// The entries of a type 1 image dictionary from its width to its run-length
// filter.
constexpr TextSet<20> kImageDictEntries = {
    "  /Width {0:d}\n",
    "  /Height {0:d}\n",
    "  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n",
    "  /BitsPerComponent 8\n",
    "  /BitsPerComponent {0:d}\n",
    // one pair per component, separated by blanks: the given pairs, or the
    // default ones
    "  /Decode [", " ", "{0:.4g} {1:.4g}", "]\n", " ", "0 1", "]\n",
    "  /Decode [{0:d} {1:d}]\n",
    "  /DataSource { pdfImStr }\n",
    "  /DataSource currentfile\n",
    // filters on the current file
    "    ", "    /ASCII{0:s}Decode filter\n", "Hex", "85", "    /RunLengthDecode filter\n",
};

constexpr TextSet<1> kSetColorSpace = {" setcolorspace\n"};

constexpr TextSet<45> kImageDictionaries = JoinTextSets(
    kSetColorSpace, kImageDataOperands, TextSet<1>{"<<\n  /ImageType 1\n"}, kImageDictEntries,
    TextSet<14>{
        ">>\n{0:s}\n", "image", "imagemask",
        "pop pop\n",
        ">>\n",
        "OPI in inline image",
        // the data section
        "%%BeginData: {0:d} Hex Bytes\n",
        "{0:.4g} {1:.4g} {2:.4g} {3:.4g} ({4:t}) pdfImSep\n",
        "{0:s}\n", "pdfIm", "pdfImM",
        "%-EOD-\n",
        "%%EndData\n",
        "pdfImClipEnd\n",
    });

// The data source of a mask stored apart from its image.
constexpr TextSet<9> kMaskData = {
    "  ", "  /ASCII{0:s}Decode filter\n", "Hex", "85", "  /RunLengthDecode filter\n",
    "MaskData_{0:d}_{1:d} pdfMaskInit\n",
    "currentfile\n", "pdfMask\n", "%-EOD-\n",
};

// A type 3 image dictionary with its data and mask dictionaries, or a type 4
// one with a colour-key mask.
constexpr TextSet<60> kMaskedImages = JoinTextSets(
    kSetColorSpace, kImageDataOperands,
    TextSet<7>{
        "<<\n  /ImageType 3\n", "  /InterleaveType 3\n", "  /DataDict\n",
        "<<\n  /ImageType {0:d}\n",
        "  /MaskColor [\n", "    {0:d} {1:d}\n", "  ]\n",
    },
    kImageDictEntries,
    TextSet<23>{
        ">>\n",
        "  /MaskDict\n", "<<\n", "  /ImageType 1\n",
        "  /Width {0:d}\n", "  /Height {0:d}\n", "  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n",
        "  /BitsPerComponent 1\n",
        "  /Decode [{0:d} {1:d}]\n",
        "  /DataSource {pdfMaskSrc}\n", "  /DataSource maskStream\n",
        ">>\n", ">>\n",
        "{0:s}\n", "image", "imagemask",
        "{0:.4g} {1:.4g} {2:.4g} {3:.4g} ({4:t}) pdfImSep\n",
        "{0:s}\n", "pdfIm", "pdfImM",
        "pop pop\n",
        "%-EOD-\n",
        "pdfMaskEnd\n",
    });

// Each space is followed by " {}", the procedure that its colour components
// pass through.
constexpr TextSet<53> kColourSpaces = {
    "/DeviceGray", " {}",
    // calibrated grey
    "[/CIEBasedA <<\n",
    " /DecodeA {{{0:.4g} exp}} bind\n",
    " /MatrixA [{0:.4g} {1:.4g} {2:.4g}]\n",
    " /WhitePoint [{0:.4g} {1:.4g} {2:.4g}]\n",
    " /BlackPoint [{0:.4g} {1:.4g} {2:.4g}]\n",
    ">>]", " {}",
    "/DeviceRGB", " {}",
    // calibrated RGB
    "[/CIEBasedABC <<\n",
    " /DecodeABC [{{{0:.4g} exp}} bind {{{1:.4g} exp}} bind {{{2:.4g} exp}} bind]\n",
    " /MatrixABC [{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} {6:.4g} {7:.4g} {8:.4g}]\n",
    " /WhitePoint [{0:.4g} {1:.4g} {2:.4g}]\n",
    " /BlackPoint [{0:.4g} {1:.4g} {2:.4g}]\n",
    ">>]", " {}",
    "/DeviceCMYK", " {}",
    // L*a*b*, with components normalised to 0..1 or in their own ranges
    "[/CIEBasedABC <<\n",
    " /RangeABC [0 1 0 1 0 1]\n",
    " /DecodeABC [{{100 mul 16 add 116 div}} bind {{{0:.4g} mul {1:.4g} add}} bind "
    "{{{2:.4g} mul {3:.4g} add}} bind]\n",
    " /RangeABC [0 100 {0:.4g} {1:.4g} {2:.4g} {3:.4g}]\n",
    " /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n",
    " /MatrixABC [1 1 1 1 0 0 0 0 -1]\n",
    " /DecodeLMN\n",
    "   [{dup 6 29 div ge {dup dup mul mul}\n",
    "     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind\n",
    "    {dup 6 29 div ge {dup dup mul mul}\n",
    "     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind\n",
    "    {dup 6 29 div ge {dup dup mul mul}\n",
    "     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind]\n",
    " /WhitePoint [{0:.4g} {1:.4g} {2:.4g}]\n",
    " /BlackPoint [{0:.4g} {1:.4g} {2:.4g}]\n",
    ">>]", " {}",
    // indexed: the highest index, then the lookup table
    "[/Indexed ", " {0:d} <\n",
    "  ", "{0:02x}", "\n",
    "  ", "{0:02x}", "\n",
    ">]", " {}",
    // separation
    "[/Separation ", " ", "\n", "]", " {}", " ",
};

constexpr TextSet<76> kOpiComments = {
    "2.0", "1.3",
    // OPI 2.0, each comment after the key it is made from
    "%%BeginOPI: 2.0\n", "%%Distilled\n",
    "F", "%%ImageFileName: {0:t}\n",
    "MainImage", "%%MainImage: {0:t}\n",
    "Size", "%%ImageDimensions: {0:.6g} {1:.6g}\n",
    "CropRect", "%%ImageCropRect: {0:.6g} {1:.6g} {2:.6g} {3:.6g}\n",
    "Overprint", "%%ImageOverprint: {0:s}\n", "true", "false",
    "Inks", "%%ImageInks: {0:s}\n", "%%ImageInks: {0:s} {1:d}", " ", " {0:.4g}", "\n",
    "gsave\n", "%%BeginIncludedImage\n",
    "IncludedImageDimensions", "%%IncludedImageDimensions: {0:d} {1:d}\n",
    "IncludedImageQuality", "%%IncludedImageQuality: {0:.4g}\n",
    "save\n", "/opiMatrix2 matrix currentmatrix def\n", "opiMatrix setmatrix\n",
    // OPI 1.3
    "F", "%ALDImageFileName: {0:t}\n",
    "CropRect", "%ALDImageCropRect: {0:d} {1:d} {2:d} {3:d}\n",
    "Color", "%ALDImageColor: {0:.4g} {1:.4g} {2:.4g} {3:.4g} ", "\n",
    "ColorType", "%ALDImageColorType: {0:s}\n",
    "CropFixed", "%ALDImageCropFixed: {0:.4g} {1:.4g} {2:.4g} {3:.4g}\n",
    "GrayMap", "%ALDImageGrayMap:", " {0:d}", "\n%%+", "\n",
    "ID", "%ALDImageID: {0:t}\n",
    "ImageType", "%ALDImageType: {0:d} {1:d}\n",
    "Overprint", "%ALDImageOverprint: {0:s}\n", "true", "false",
    "Position", "%ALDImagePosition: {0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} {6:.4g} {7:.4g}\n",
    "Resolution", "%ALDImageResolution: {0:.4g} {1:.4g}\n",
    "Size", "%ALDImageDimensions: {0:d} {1:d}\n",
    "Tint", "%ALDImageTint: {0:.4g}\n",
    "Transparency", "%ALDImageTransparency: {0:s}\n", "true", "false",
    "%%BeginObject: image\n", "opiMatrix2 setmatrix\n",
    // closing runs
    "2.0", "%%EndIncludedImage\n", "%%EndOPI\n", "grestore\n",
    "1.3", "%%EndObject\n", "restore\n",
};

// Platform keys and the general file key of a file specification.
constexpr TextSet<4> kFileSpecificationKeys = {"DOS", "Mac", "Unix", "F"};

constexpr TextSet<5> kGlyphWidthAndFormCall = {
    "{0:.6g} {1:.6g} setcharwidth\n", "q\n", "q\n", "f_{0:d}_{1:d}\n", "{}\n",
};

// PDF functions as PostScript procedures: inputs on the stack, outputs left.
constexpr TextSet<32> kFunctions = {
    // sampled: the sample array
    "/quozSamples{0:d} [\n", "{0:.6g}\n", "] def\n",
    // the procedure: index and fraction arrays rolled under the inputs
    "{{ {0:d} array {1:d} array {2:d} 2 roll\n",
    // per input: encode, clip to the sample range, split into lower and upper
    // index and fraction, and store them
    "{0:d} index {1:.6g} sub {2:.6g} mul {3:.6g} add\n",
    "dup 0 lt {{ pop 0 }} {{ dup {0:d} gt {{ pop {1:d} }} if }} ifelse\n",
    "dup floor cvi exch dup ceiling cvi exch 2 index sub\n",
    "{0:d} index {1:d} 3 -1 roll put\n",
    "{0:d} index {1:d} 3 -1 roll put\n",
    "{0:d} index {1:d} 3 -1 roll put\n",
    // per output: the two neighbouring samples and the fraction, interpolated
    "quozSamples{0:d}\n",
    "dup {0:d} index {1:d} get {2:d} mul {3:d} add get\n",
    "exch {0:d} index {1:d} get {2:d} mul {3:d} add get\n",
    "{0:d} index\n",
    "{0:d} get\n",
    "dup\n",
    "3 2 roll mul exch 1 exch sub 3 2 roll mul add\n",
    "{0:d} 1 roll\n",
    "{0:.6g} mul {1:.6g} add\n",
    "dup {0:.6g} lt {{ pop {1:.6g} }} {{ dup {2:.6g} gt {{ pop {3:.6g} }} if }} ifelse\n",
    "{0:d} {1:d} roll pop pop }}\n",
    // exponential: domain clip, then per output x^N * a + b clipped to the
    // range
    "{{ dup {0:.6g} lt {{ pop {1:.6g} }} {{ dup {2:.6g} gt {{ pop {3:.6g} }} if }} ifelse\n",
    "{0:d} index {1:.6g} exp {2:.6g} mul {3:.6g} add\n",
    "dup {0:.6g} lt {{ pop {1:.6g} }} {{ dup {2:.6g} gt {{ pop {3:.6g} }} if }} ifelse\n",
    "{0:d} {1:d} roll pop }}\n",
    // stitching: the sub-functions by name, one test per bound
    "/quozFunc{0:d}_{1:d} exch def\n",
    "{{ dup {0:.6g} lt {{ pop {1:.6g} }} {{ dup {2:.6g} gt {{ pop {3:.6g} }} if }} ifelse\n",
    "dup {0:.6g} lt {{ {1:.6g} sub {2:.6g} mul {3:.6g} add quozFunc{4:d}_{5:d} }} {{\n",
    "{0:.6g} sub {1:.6g} mul {2:.6g} add quozFunc{3:d}_{4:d}\n",
    "} ifelse\n",
    "}\n",
    "\n",
};

// Octal and hexadecimal escapes of strings and names.
constexpr TextSet<6> kEscapes = {"\\%03o", "#{0:02x}", "#%02x", "\\\\", "\\{0:03o}", "\n"};

}  // namespace

constexpr TextSet<kPostScriptShadingImageStringCount> PostScriptShadingImageStrings =
    JoinTextSets(kShadings, kClippingPaths, kTextShowing, kLevel1Images, kImageClipRectangles,
                 kImageDictionaries, kMaskData, kMaskedImages, kColourSpaces, kOpiComments,
                 kFileSpecificationKeys, kGlyphWidthAndFormCall, kFunctions, kEscapes);

static_assert(AllTextsPresent(PostScriptShadingImageStrings));

// clang-format on

}  // namespace tv

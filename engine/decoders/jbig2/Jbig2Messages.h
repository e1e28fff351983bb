// The texts the JBIG2 decoder reports (category Syntax Error).
#pragma once

#include <string_view>

namespace tv {

// Constant views of literals, so a message costs no allocation. The refinement region reports this
// one when its header fields cannot all be read.
inline constexpr std::string_view kJbig2MsgUnexpectedEof = "Unexpected EOF in JBIG2 stream";
inline constexpr std::string_view kJbig2MsgNoPageInfo =
    "First JBIG2 segment associated with a page must be a page information segment";
inline constexpr std::string_view kJbig2MsgUnknownSegment = "Unknown segment type in JBIG2 stream";
inline constexpr std::string_view kJbig2MsgBadSegmentLength =
    "Invalid segment length in JBIG2 stream";
// The refinement region also reports this when it cannot make the page slice it would refine.
inline constexpr std::string_view kJbig2MsgBitmapTooLarge = "Bitmap too large in JBIG2 stream";
inline constexpr std::string_view kJbig2MsgBadCodeTable = "Bad code table in JBIG2 stream";

// Texts of MMR-coded bitmaps. GetRun reports the white and black code texts, and GetTwoDimCode the
// two-dimensional one, when no code matches the buffered bits.
inline constexpr std::string_view kJbig2MsgBadTwoDimCode = "Bad two dim code in JBIG2 MMR stream";
inline constexpr std::string_view kJbig2MsgBadWhiteCode = "Bad white code in JBIG2 MMR stream";
inline constexpr std::string_view kJbig2MsgBadBlackCode = "Bad black code in JBIG2 MMR stream";
// The only text here with a placeholder, {0:d}, so it must be formatted with one integer argument.
inline constexpr std::string_view kJbig2MsgMmrRowLength = "JBIG2 MMR row is wrong length ({0:d})";
inline constexpr std::string_view kJbig2MsgInvalidMmrCode = "Invalid JBIG2 MMR code";
inline constexpr std::string_view kJbig2MsgIllegalMmrCode = "Illegal code in JBIG2 MMR bitmap data";
inline constexpr std::string_view kJbig2MsgMissingEofb = "Missing EOFB in JBIG2 MMR bitmap data";

// Reported when a refinement region refers to more than one segment.
inline constexpr std::string_view kJbig2MsgBadRefinementReference =
    "Bad reference in JBIG2 generic refinement segment";
// Reported when the one referred segment is not found or is not a stored bitmap.
inline constexpr std::string_view kJbig2MsgBadRefinementBitmap =
    "Bad bitmap reference in JBIG2 generic refinement segment";

// Texts of symbol dictionary segments.
inline constexpr std::string_view kJbig2MsgTooManyInputSymbols =
    "Too many input symbols in JBIG2 symbol dictionary";
inline constexpr std::string_view kJbig2MsgMissingDictionaryTable =
    "Missing code table in JBIG2 symbol dictionary";
inline constexpr std::string_view kJbig2MsgBadDeltaHeight =
    "Bad delta-height value in JBIG2 symbol dictionary";
inline constexpr std::string_view kJbig2MsgTooManySymbols =
    "Too many symbols in JBIG2 symbol dictionary";
inline constexpr std::string_view kJbig2MsgInvalidSymbolId =
    "Invalid symbol ID in JBIG2 symbol dictionary";
inline constexpr std::string_view kJbig2MsgTooManyExported =
    "Too many exported symbols in JBIG2 symbol dictionary";
inline constexpr std::string_view kJbig2MsgTooFewSymbols =
    "Too few symbols in JBIG2 symbol dictionary";

// Texts of text region segments.
inline constexpr std::string_view kJbig2MsgBadTextReference =
    "Invalid segment reference in JBIG2 text region";
inline constexpr std::string_view kJbig2MsgMissingTextTable =
    "Missing code table in JBIG2 text region";
inline constexpr std::string_view kJbig2MsgTooManyTextSymbols =
    "Too many symbols in JBIG2 text region";
inline constexpr std::string_view kJbig2MsgInvalidSymbolNumber =
    "Invalid symbol number in JBIG2 text region";

// Texts of halftone and pattern dictionary segments.
inline constexpr std::string_view kJbig2MsgBadHalftoneSize =
    "Bad bitmap size in JBIG2 halftone segment";
inline constexpr std::string_view kJbig2MsgBadGridSize = "Bad grid size in JBIG2 halftone segment";
inline constexpr std::string_view kJbig2MsgBadPatternReference =
    "Bad symbol dictionary reference in JBIG2 halftone segment";
inline constexpr std::string_view kJbig2MsgBadPatternSize =
    "Bad pattern size in JBIG2 pattern dictionary";

}  // namespace tv

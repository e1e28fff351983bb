// The texts the JPEG 2000 decoder reports.
#pragma once

#include <string_view>

namespace tv {

// Boxes (Syntax Error unless said otherwise).
inline constexpr std::string_view kJpxMsgNakedCodestream =
    "Naked JPEG 2000 codestream, missing JP2/JPX wrapper";  // Syntax Warning
// Each text is a std::string_view over a string literal, so it has static storage and can be
// handed on or kept without copying. A trailing comment gives the severity where it differs from
// the section heading's.
inline constexpr std::string_view kJpxMsgUnexpectedEof = "Unexpected EOF in JPX stream";
inline constexpr std::string_view kJpxMsgUnknownCompression =
    "Unknown compression type in JPX stream";
inline constexpr std::string_view kJpxMsgBpccBeforeIhdr =
    "Found bits per component box before image header box in JPX stream";
inline constexpr std::string_view kJpxMsgBadBpcc = "Invalid bits per component box in JPX stream";
inline constexpr std::string_view kJpxMsgMissingIhdr = "JPX stream is missing the image header box";
inline constexpr std::string_view kJpxMsgNoColourSpec = "JPX stream has no supported color spec";
inline constexpr std::string_view kJpxMsgBadColourSpec = "Error in JPX color spec";
inline constexpr std::string_view kJpxMsgHugeBox =
    "JPX stream contains a box larger than 2^32 bytes";
inline constexpr std::string_view kJpxMsgShortBox =
    "JPX stream contains a box shorter than its header";
inline constexpr std::string_view kJpxMsgBadPalette = "Invalid palette box in JPX stream";
inline constexpr std::string_view kJpxMsgBadComponentMapping =
    "Invalid component mapping box in JPX stream";
inline constexpr std::string_view kJpxMsgNoCodestream = "JPX stream has no codestream";

// Code stream.
inline constexpr std::string_view kJpxMsgCodestream = "Error in JPX codestream";
// This is the tile-part counterpart of the general codestream error above. Keeping the two apart
// lets a report tell a fault in the main header from one in a tile-part.
inline constexpr std::string_view kJpxMsgTilePartCodestream = "Error in JPX tile-part codestream";
inline constexpr std::string_view kJpxMsgDuplicateSiz =
    "Duplicate SIZ marker segment in JPX stream";
// A second SIZ segment has its own text. So does a SIZ whose component count disagrees with the
// count already known.
inline constexpr std::string_view kJpxMsgComponentCount =
    "Different number of components in JPX SIZ marker segment";
inline constexpr std::string_view kJpxMsgBadTileCount = "Bad tile count in JPX SIZ marker segment";
// These four texts set the order of the marker segments: SIZ comes before COD and QCD, COD before
// COC, and QCD before QCC. COC and QCC override, for one component, the defaults that COD and QCD
// set.
inline constexpr std::string_view kJpxMsgCodBeforeSiz = "JPX COD marker segment before SIZ segment";
inline constexpr std::string_view kJpxMsgCocBeforeCod = "JPX COC marker segment before COD segment";
inline constexpr std::string_view kJpxMsgQcdBeforeSiz = "JPX QCD marker segment before SIZ segment";
inline constexpr std::string_view kJpxMsgQccBeforeQcd = "JPX QCC marker segment before QCD segment";
// SIZ, COD and QCD are required in the main header, and EOC must close the codestream.
inline constexpr std::string_view kJpxMsgMissingSiz = "Missing SIZ marker segment in JPX stream";
inline constexpr std::string_view kJpxMsgMissingCod = "Missing COD marker segment in JPX stream";
inline constexpr std::string_view kJpxMsgMissingQcd = "Missing QCD marker segment in JPX stream";
inline constexpr std::string_view kJpxMsgMissingEoc = "Missing EOC marker in JPX codestream";
inline constexpr std::string_view kJpxMsgUninitialisedTile = "Uninitialized tile in JPX codestream";
inline constexpr std::string_view kJpxMsgWeirdTileIndex = "Weird tile index in JPX stream";
// {0:02x} is a format-style replacement field. It prints argument 0 as at least two lowercase hex
// digits, zero-padded, so a code of 0x5C prints as 5c.
inline constexpr std::string_view kJpxMsgUnknownMarker =
    "Unknown marker segment {0:02x} in JPX stream";
// This uses the same field as the text above, but for a marker met inside a tile-part header.
inline constexpr std::string_view kJpxMsgUnknownTileMarker =
    "Unknown marker segment {0:02x} in JPX tile-part stream";
// There is one generic text per marker segment kind, for errors inside a segment of that kind.
inline constexpr std::string_view kJpxMsgSiz = "Error in JPX SIZ marker segment";
inline constexpr std::string_view kJpxMsgCod = "Error in JPX COD marker segment";
inline constexpr std::string_view kJpxMsgCoc = "Error in JPX COC marker segment";
inline constexpr std::string_view kJpxMsgQcd = "Error in JPX QCD marker segment";
inline constexpr std::string_view kJpxMsgQcc = "Error in JPX QCC marker segment";
inline constexpr std::string_view kJpxMsgRgn = "Error in JPX RGN marker segment";
inline constexpr std::string_view kJpxMsgPoc = "Error in JPX POC marker segment";
inline constexpr std::string_view kJpxMsgPpm = "Error in JPX PPM marker segment";
inline constexpr std::string_view kJpxMsgPpt = "Error in JPX PPT marker segment";
inline constexpr std::string_view kJpxMsgTlm = "Error in JPX TLM marker segment";
inline constexpr std::string_view kJpxMsgPlm = "Error in JPX PLM marker segment";
inline constexpr std::string_view kJpxMsgPlt = "Error in JPX PLT marker segment";
inline constexpr std::string_view kJpxMsgCrg = "Error in JPX CRG marker segment";
inline constexpr std::string_view kJpxMsgCom = "Error in JPX COM marker segment";
inline constexpr std::string_view kJpxMsgSot = "Error in JPX SOT marker segment";
inline constexpr std::string_view kJpxMsgImageTooLarge = "Image too large in JPX stream";
// The text reports a QCD or QCC list with fewer step sizes than are needed.
inline constexpr std::string_view kJpxMsgTooFewSteps =
    "Too few quantization step sizes in JPX stream";

// Features this decoder does not have (Unimplemented Feature, position -1):
// the stream is refused.
inline constexpr std::string_view kJpxMsgMainRgn = "got a JPX RGN segment";
// The kJpxMsgMain texts name segments met in the main header, and the kJpxMsgTile texts name
// segments met in a tile-part header.
inline constexpr std::string_view kJpxMsgMainPoc = "got a JPX POC segment";
inline constexpr std::string_view kJpxMsgMainPpm = "Got a JPX PPM segment";
inline constexpr std::string_view kJpxMsgTileRgn = "Got a JPX RGN segment";
inline constexpr std::string_view kJpxMsgTilePoc = "Got a JPX POC segment";
inline constexpr std::string_view kJpxMsgTilePpt = "Got a JPX PPT segment";
// ReadPacket takes a single precinct per resolution level (levels[resolution].precinct), so levels
// split into several precincts have no place to go.
inline constexpr std::string_view kJpxMsgPrecincts = "JPX precinct partitions are not supported";
inline constexpr std::string_view kJpxMsgBypass =
    "JPX selective arithmetic coding bypass is not supported";
inline constexpr std::string_view kJpxMsgDeepComponent =
    "JPX components deeper than 25 bits are not supported";

// Packets and code-blocks.
inline constexpr std::string_view kJpxMsgStream = "Error in JPX stream";
// kJpxMsgStream above is what ReadPacket reports when a packet header cannot be read.
// ReadCodeBlockData reports it when a code-block's lengths add up to more than the tile-part's
// remaining bytes. The segmentation-symbol text below it is marked a warning instead.
inline constexpr std::string_view kJpxMsgBadSegmentationSymbol =
    "Missing or invalid segmentation symbol in JPX stream";  // Syntax Warning

}  // namespace tv

/*
 * Classifies font dictionaries and holds reading steps that the font subclasses share.
 * DetermineType collects evidence in a TypeState: the declared Subtype, a Type 0 font's first
 * descendant, the descriptor's font-file entries with any FontFile3 Subtype, and finally the
 * embedded program's kind read from its first bytes. That last kind wins whenever it is known.
 * ReadDescriptor, ReadEmbeddedFile and ReadToUnicode serve the subclasses; the last two read
 * through ReadWholeStream, which stops at FontStreamByteCap, a process-wide atomic that only tests
 * lower.
 */
#include "engine/fonts/PdfFont.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "engine/fonts/FontDictStrings.h"
#include "engine/fonts/files/FontFileId.h"
#include "engine/maps/MapServices.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

namespace {

// Classification.
constexpr std::string_view kSubtype = FontTypeTexts[1];
constexpr std::string_view kType1 = FontTypeTexts[2];
constexpr std::string_view kMMType1 = FontTypeTexts[3];
constexpr std::string_view kType1C = FontTypeTexts[4];
constexpr std::string_view kType3 = FontTypeTexts[5];
constexpr std::string_view kTrueType = FontTypeTexts[6];
constexpr std::string_view kType0 = FontTypeTexts[7];
constexpr std::string_view kUnknownFontType = FontTypeTexts[8];
constexpr std::string_view kUnknownName = FontTypeTexts[9];
constexpr std::string_view kDescendantFonts = FontTypeTexts[10];
constexpr std::string_view kEmptyDescendants = FontTypeTexts[11];
constexpr std::string_view kNonCidDescendants = FontTypeTexts[12];
constexpr std::string_view kDescendantSubtype = FontTypeTexts[13];
constexpr std::string_view kCidFontType0 = FontTypeTexts[14];
constexpr std::string_view kCidFontType2 = FontTypeTexts[15];
constexpr std::string_view kFontDescriptorOfType = FontTypeTexts[16];
constexpr std::string_view kFontFile = FontTypeTexts[17];
constexpr std::string_view kFontFile2 = FontTypeTexts[18];
constexpr std::string_view kFontFile3 = FontTypeTexts[19];
constexpr std::string_view kFontFile3Subtype = FontTypeTexts[20];
constexpr std::string_view kFile3Type1 = FontTypeTexts[21];
constexpr std::string_view kFile3Type1C = FontTypeTexts[22];
constexpr std::string_view kFile3TrueType = FontTypeTexts[23];
constexpr std::string_view kFile3CidFontType0C = FontTypeTexts[24];
constexpr std::string_view kFile3OpenType = FontTypeTexts[25];
constexpr std::string_view kUnknownFontFileType = FontTypeTexts[26];
constexpr std::string_view kUnknownFontFileName = FontTypeTexts[27];
constexpr std::string_view kInvalidFontFile = FontTypeTexts[28];
constexpr std::string_view kTypeMismatch = FontTypeTexts[29];

// Descriptor and ToUnicode.
constexpr std::string_view kFontDescriptor = FontDescriptorTexts[0];
constexpr std::string_view kFlags = FontDescriptorTexts[1];
constexpr std::string_view kFontName = FontDescriptorTexts[2];
constexpr std::string_view kMissingWidth = FontDescriptorTexts[3];
constexpr std::string_view kAscent = FontDescriptorTexts[4];
constexpr std::string_view kDescent = FontDescriptorTexts[5];
constexpr std::string_view kFontBBox = FontDescriptorTexts[6];
constexpr std::string_view kToUnicode = FontDescriptorTexts[7];

constexpr std::string_view kFileNotStream = FontEmbeddedFileTexts[0];
constexpr std::string_view kFileTooLarge = FontEmbeddedFileTexts[1];

// Bytes handed on at a time by ReadWholeStream.
constexpr std::int32_t kStreamBlockBytes = 64 * 1024;

// The classification's working state.
struct TypeState {
  // Stays kFontUnknown for a Type 0 font until a descendant or font file sets a CID type;
  // composite is tracked separately.
  PdfFontType declared = kFontUnknown;
  bool composite = false;
  // Once set, it is never cleared; DetermineType reports it once at the end.
  bool mismatch = false;
};

FontObjectRef RefOf(const PdfObject& reference) {
  return {reference.GetRefNum(), reference.GetRefGen()};
}

PdfObject Resolve(FontObjectRef ref, const CrossRefTable* xref) {
  return PdfObject::MakeRef(ref.number, ref.generation).Resolve(xref, 0);
}

// The name text for a report, or the placeholder for a value of no name.
std::string_view NameOrUnknown(const PdfObject& value, std::string_view unknown) {
  return value.IsName() ? std::string_view(value.GetName()) : unknown;
}

void ReadDeclaredSubtype(const PdfDict& fontDict, TypeState& state) {
  const PdfObject subtype = fontDict.Lookup(kSubtype);
  // Both Type 1 subtypes map to kFontType1. A Type 0 font sets only composite, and an unknown
  // subtype is warned about and leaves declared unknown, so later evidence decides.
  if (subtype.IsName(kType1) || subtype.IsName(kMMType1)) {
    state.declared = kFontType1;
  } else if (subtype.IsName(kType1C)) {
    state.declared = kFontType1C;
  } else if (subtype.IsName(kType3)) {
    state.declared = kFontType3;
  } else if (subtype.IsName(kTrueType)) {
    state.declared = kFontTrueType;
  } else if (subtype.IsName(kType0)) {
    state.composite = true;
  } else {
    ReportEngineError(kErrSyntaxWarning, -1, kUnknownFontType,
                      NameOrUnknown(subtype, kUnknownName));
  }
}

// The OpenType form of a declared type, or kFontUnknown when it has none.
PdfFontType OpenTypeFormOf(PdfFontType type) {
  // Only these four types have OpenType forms; for any other, an OpenType FontFile3 counts as a
  // mismatch and keeps the declared type.
  switch (type) {
    case kFontTrueType:
      return kFontTrueTypeOpenType;
    case kFontType1:
      return kFontType1COpenType;
    case kFontCidType0:
      return kFontCidType0COpenType;
    case kFontCidType2:
      return kFontCidType2OpenType;
    default:
      return kFontUnknown;
  }
}

// The FontFile3 stream's Subtype adjusts the declared type: a Subtype that
// agrees with the declaration refines it, one that does not wins and is a
// mismatch.
void ApplyFontFile3Subtype(const PdfObject& subtype, TypeState& state) {
  const PdfFontType t = state.declared;
  const bool c = state.composite;
  // On agreement the agreed type is taken; otherwise the fallback is taken and mismatch is set.
  const auto agreeOr = [&state](bool agrees, PdfFontType agreed, PdfFontType otherwise) {
    state.declared = agrees ? agreed : otherwise;
    state.mismatch = state.mismatch || !agrees;
  };
  if (subtype.IsName(kFile3Type1)) {
    // A TrueType declaration with a Type1 file becomes kFontType1 with mismatch set. A composite
    // font with a CidType0 descendant becomes kFontCidType0, but still with mismatch, since t is
    // not kFontType1.
    agreeOr(t == kFontType1, kFontType1, c ? kFontCidType0 : kFontType1);
  } else if (subtype.IsName(kFile3Type1C)) {
    agreeOr(t == kFontType1 || t == kFontType1C, kFontType1C, c ? kFontCidType0C : kFontType1C);
  } else if (subtype.IsName(kFile3TrueType)) {
    agreeOr(t == kFontTrueType, kFontTrueType, c ? kFontCidType2 : kFontTrueType);
  } else if (subtype.IsName(kFile3CidFontType0C)) {
    // Agrees only with a CidType0 descendant; a simple font gets kFontType1C and the mismatch
    // flag.
    agreeOr(t == kFontCidType0, kFontCidType0C, c ? kFontCidType0C : kFontType1C);
  } else if (subtype.IsName(kFile3OpenType)) {
    const PdfFontType openType = OpenTypeFormOf(t);
    agreeOr(openType != kFontUnknown, openType, t);
  } else {
    // An unknown file subtype is reported and leaves the state as it was.
    ReportEngineError(kErrSyntaxError, -1, kUnknownFontFileType,
                      NameOrUnknown(subtype, kUnknownFontFileName));
  }
}

// The font-file entries of the descriptor: the first reference of FontFile,
// FontFile2 and FontFile3, in that order, is the embedded program.
FontObjectRef ReadFontFileEntries(const CrossRefTable* xref, const PdfDict& descriptor,
                                  TypeState& state) {
  // LookupRaw means only an indirect reference counts, and the first of the three keys holding one
  // wins. FontFile only flags a mismatch and never changes declared.
  if (const PdfObject file = descriptor.LookupRaw(kFontFile); file.IsRef()) {
    if (state.declared != kFontType1) state.mismatch = true;
    return RefOf(file);
  }
  if (const PdfObject file = descriptor.LookupRaw(kFontFile2); file.IsRef()) {
    // In a composite font FontFile2 forces kFontCidType2 without a mismatch, even over a CidType0
    // descendant.
    if (state.composite) {
      state.declared = kFontCidType2;
    } else if (state.declared != kFontTrueType) {
      state.mismatch = true;
    }
    return RefOf(file);
  }
  if (const PdfObject file = descriptor.LookupRaw(kFontFile3); file.IsRef()) {
    // The Subtype is read only when the reference resolves to a stream; a stream without a
    // dictionary passes a null object in its place. The reference is returned in either case.
    const PdfObject stream = file.Resolve(xref, 0);
    if (stream.IsStream()) {
      const PdfDict* streamDict = stream.GetStream()->GetStreamDict();
      ApplyFontFile3Subtype(
          streamDict != nullptr ? streamDict->Lookup(kFontFile3Subtype) : PdfObject::MakeNull(),
          state);
    }
    return RefOf(file);
  }
  // None of the three keys holds a reference: the default FontObjectRef, number -1, is unset.
  return {};
}

// The type that the program's own kind gives, or kFontUnknown.
PdfFontType TypeOfFontFile(FontFileKind kind, bool composite) {
  // composite chooses between the CID and simple forms for 8-bit CFF, TrueType and OpenType CFF
  // programs, while CID-keyed CFF is always composite. Unknown and error kinds are reported and
  // give kFontUnknown, so the declared type stands.
  switch (kind) {
    case kFontFileType1Pfa:
    case kFontFileType1Pfb:
      return kFontType1;
    case kFontFileCff8Bit:
      return composite ? kFontCidType0C : kFontType1C;
    case kFontFileCffCid:
      return kFontCidType0C;
    case kFontFileTrueType:
    case kFontFileTrueTypeCollection:
      return composite ? kFontCidType2 : kFontTrueType;
    case kFontFileOpenTypeCff8Bit:
      return composite ? kFontCidType0COpenType : kFontType1COpenType;
    case kFontFileOpenTypeCffCid:
      return kFontCidType0COpenType;
    case kFontFileUnknown:
    case kFontFileError:
      break;
  }
  ReportEngineError(kErrSyntaxError, -1, kInvalidFontFile);
  return kFontUnknown;
}

PdfFontType IdentifyEmbeddedFile(const CrossRefTable* xref, FontObjectRef file, bool composite) {
  if (!file.IsSet()) return kFontUnknown;
  const PdfObject program = Resolve(file, xref);
  if (!program.IsStream()) return kFontUnknown;
  DataStream& stream = *program.GetStream();
  // Reset so that identification sees the program's first decoded bytes; the stream is closed
  // again before returning.
  stream.Reset();
  const FontFileKind kind = IdentifyFontFileStream(&ReadStreamByte, &stream);
  stream.Close();
  return TypeOfFontFile(kind, composite);
}

ToUnicodeFileOpener ToUnicodeIncludeOpener() {
  // Without current engine settings, an empty opener is handed on.
  if (EngineSettings* settings = CurrentEngineSettings()) return MakeToUnicodeFileOpener(*settings);
  return {};
}

// Read by every font a document loads, set only by tests.
std::atomic<std::int32_t> g_fontStreamByteCap{kMaxFontStreamBytes};

}  // namespace

// Relaxed order is enough: the cap is one value read on its own, with no other data ordered
// against it.
std::int32_t FontStreamByteCap() { return g_fontStreamByteCap.load(std::memory_order_relaxed); }

void LowerFontStreamByteCapForTesting(std::optional<std::int32_t> cap) {
  // No value restores kMaxFontStreamBytes; negatives clamp to 0 and larger values to the maximum,
  // while 4096 stays 4096.
  g_fontStreamByteCap.store(std::clamp(cap.value_or(kMaxFontStreamBytes), 0, kMaxFontStreamBytes),
                            std::memory_order_relaxed);
}

std::int32_t ReadStreamByte(void* stream) { return static_cast<DataStream*>(stream)->GetChar(); }

PdfFont::PdfFont(std::string_view tag, FontObjectRef id, std::optional<EngineString> name,
                 PdfFontType type, FontObjectRef embeddedFileRef)
    : tag_(tag), id_(id), name_(std::move(name)), type_(type), embeddedFileRef_(embeddedFileRef) {}

// Copies every base field, then replaces only the tag, so the copy keeps the original's id.
PdfFont::PdfFont(const PdfFont& other, std::string_view tag) : PdfFont(other) {
  tag_ = EngineString(tag);
}

PdfFont::~PdfFont() = default;

PdfFontType PdfFont::DetermineType(const CrossRefTable* xref, const PdfDict& fontDict,
                                   FontObjectRef& embeddedFileRef) {
  TypeState state;
  ReadDeclaredSubtype(fontDict, state);

  // The descendant (kept alive here) stands in for a Type 0 font's own
  // dictionary from now on.
  const PdfDict* examined = &fontDict;
  PdfObject descendant;
  // Descendants are examined even for fonts not declared Type 0; that only adds a warning.
  if (const PdfObject descendants = fontDict.Lookup(kDescendantFonts); descendants.IsArray()) {
    if (descendants.GetArray()->Count() == 0) {
      ReportEngineError(kErrSyntaxWarning, -1, kEmptyDescendants);
    } else {
      // Only the first descendant is used; with an empty array, descendant stays
      // default-constructed.
      descendant = descendants.GetArray()->Get(0);
    }
    if (descendant.IsDict()) {
      if (!state.composite) ReportEngineError(kErrSyntaxWarning, -1, kNonCidDescendants);
      examined = descendant.GetDict();
      const PdfObject subtype = examined->Lookup(kDescendantSubtype);
      // A descendant's subtype sets a CID type only for a declared Type 0 font.
      if (state.composite && subtype.IsName(kCidFontType0)) state.declared = kFontCidType0;
      if (state.composite && subtype.IsName(kCidFontType2)) state.declared = kFontCidType2;
    }
  }

  FontObjectRef file;
  // For a Type 0 font with a descendant dictionary, the descriptor comes from the descendant
  // rather than from the font dictionary.
  if (const PdfObject descriptor = examined->Lookup(kFontDescriptorOfType); descriptor.IsDict()) {
    file = ReadFontFileEntries(xref, *descriptor.GetDict(), state);
  }
  // An unset reference or one that reaches no stream gives kFontUnknown; composite picks the CID
  // forms of CFF and TrueType programs.
  const PdfFontType identified = IdentifyEmbeddedFile(xref, file, state.composite);

  // Written even when the program's kind could not be identified.
  embeddedFileRef = file;
  // For example, a TrueType declaration whose program identifies as Type 1 is warned about and
  // then returned as kFontType1.
  if ((identified != kFontUnknown && identified != state.declared) || state.mismatch) {
    ReportEngineError(kErrSyntaxWarning, -1, kTypeMismatch);
  }
  // Can still be kFontUnknown, as for a Type 0 font with neither a recognised descendant subtype
  // nor a font file.
  return identified != kFontUnknown ? identified : state.declared;
}

void PdfFont::ReadDescriptor(const PdfDict& dict) {
  // These two are reset before any lookup, so without a descriptor they are 0 and 2, while ascent,
  // descent and bbox keep their earlier values.
  missingWidth_ = 0;
  flags_ = 2;
  const PdfObject descriptor = dict.Lookup(kFontDescriptor);
  if (!descriptor.IsDict()) return;
  const PdfDict& entries = *descriptor.GetDict();

  if (const PdfObject flags = entries.Lookup(kFlags); flags.IsInt()) flags_ = flags.GetInt();
  if (const PdfObject fontName = entries.Lookup(kFontName); fontName.IsName()) {
    embeddedName_ = EngineString(fontName.GetName());
  }
  if (const PdfObject width = entries.Lookup(kMissingWidth); width.IsNum()) {
    missingWidth_ = width.GetNum();
  }
  // Ascent and descent in thousandths, signs as fonts mean them whatever the
  // file wrote; zero and implausible sizes keep the defaults.
  if (const PdfObject ascent = entries.Lookup(kAscent); ascent.IsNum()) {
    // Ascent 900 or -900 both give 0.9; 0 and 5000 (5.0) fail the test and keep the previous
    // value.
    const double a = std::abs(ascent.GetNum() * 0.001);
    if (a != 0 && a < 3) ascent_ = a;
  }
  if (const PdfObject descent = entries.Lookup(kDescent); descent.IsNum()) {
    // Descent 200 or -200 both give -0.2.
    const double d = -std::abs(descent.GetNum() * 0.001);
    if (d != 0 && d > -3) descent_ = d;
  }
  if (const PdfObject box = entries.Lookup(kFontBBox); box.IsArray()) {
    const PdfArray& values = *box.GetArray();
    // A shorter array or a non-number entry updates only the slots it can, and the rest keep their
    // values.
    for (std::int32_t i = 0; i < 4 && i < values.Count(); ++i) {
      if (const PdfObject value = values.Get(i); value.IsNum()) {
        bbox_[static_cast<std::size_t>(i)] = value.GetNum() * 0.001;
      }
    }
  }
}

bool PdfFont::ReadWholeStream(DataStream& stream, std::int64_t limit,
                              const std::function<void(std::span<const std::uint8_t>)>& consume) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kStreamBlockBytes));
  stream.Reset();
  for (std::int64_t total = 0; total < limit;) {
    // Never more than the block size or the bytes left before limit, so the value fits 32 bits.
    const auto wanted =
        static_cast<std::int32_t>(std::min(static_cast<std::int64_t>(block.size()), limit - total));
    const std::int32_t read = stream.ReadBlock(block.data(), wanted);
    // The stream ended before limit was reached, so everything was read.
    if (read <= 0) return true;
    consume(std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(read)));
    total += read;
  }
  // Reached only when exactly limit bytes were read: one more byte means the stream was larger.
  // With limit 0, an empty stream gives true.
  return stream.GetChar() < 0;
}

std::vector<std::uint8_t> PdfFont::ReadEmbeddedFile(const CrossRefTable* xref) {
  const PdfObject program = Resolve(embeddedFileRef_, xref);
  if (!program.IsStream()) {
    ReportEngineError(kErrSyntaxError, -1, kFileNotStream);
    // Number -1 makes EmbeddedFileRef() unset from now on.
    embeddedFileRef_.number = -1;
    return {};
  }
  DataStream& stream = *program.GetStream();
  std::vector<std::uint8_t> bytes;
  // An over-cap program is reported, but the bytes read up to the cap are still returned.
  const bool complete = ReadWholeStream(stream, FontStreamByteCap(), [&bytes](auto block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
  });
  if (!complete) ReportEngineError(kErrSyntaxError, -1, kFileTooLarge);
  stream.Close();
  return bytes;
}

FontUnicodeMap PdfFont::ReadToUnicode(const PdfDict& dict, std::int32_t codeBits,
                                      FontUnicodeMap map) {
  const PdfObject toUnicode = dict.Lookup(kToUnicode);
  if (!toUnicode.IsStream()) return map;
  DataStream& stream = *toUnicode.GetStream();
  // Gathered whole first: the text then becomes one string in one step.
  std::string gathered;
  // The completeness result is not checked: text past the cap is dropped without a report.
  ReadWholeStream(stream, FontStreamByteCap(), [&gathered](auto block) {
    gathered.append(reinterpret_cast<const char*>(block.data()), block.size());
  });
  stream.Close();
  const EngineString text(gathered);
  // Frees the gathered buffer so that only the string copy is held while the CMap text is parsed.
  gathered = std::string();
  const ToUnicodeFileOpener open = ToUnicodeIncludeOpener();
  // An existing map is merged into and the same reference returned; otherwise a new map is read
  // from the text.
  if (map) {
    map->MergeCMapText(text, codeBits, open);
    return map;
  }
  return FontUnicodeMap(CodeToUnicodeMap::ReadCMapText(text, codeBits, open));
}

}  // namespace tv

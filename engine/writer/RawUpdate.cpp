#include "engine/writer/RawUpdate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/reader/CharClasses.h"
#include "engine/reader/ObjectLexer.h"
#include "engine/reader/PdfTextCursor.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/RekeyedText.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/crypt/WriterEncryption.h"

namespace tv {

namespace {

constexpr std::array<std::string_view, 6> kAcceptedVersions = {"%PDF-1.4", "%PDF-1.3", "%PDF-1.2",
                                                               "%PDF-1.5", "%PDF-1.1", "%PDF-1.6"};
constexpr std::size_t kHeaderBytes = 16;
// Objects are read in growing pieces: most are small, and a page tree may
// name a great many of them.
constexpr std::size_t kObjectFirstRead = 1024;
// The window the cross-reference sections slide through.
constexpr std::size_t kTrailerWindowBytes = 65536;
constexpr std::string_view kEndObj = "endobj";
// A trailer key is compared only with short names.
constexpr std::size_t kMaxTrailerKeyBytes = 64;

// ---- reading through the sliding window ---------------------------------------------

// Consumes `word` (case ignored) as far as it matches; true for all of it.
bool TakeWord(PdfWriter* ctx, ScanWindow& window, std::string_view word) {
  for (char expected : word) {
    const int c = pdfw_scan_peek(ctx, window);
    if (c < 0 || AsciiLower(static_cast<char>(c)) != AsciiLower(expected)) return false;
    ++window.pos;
  }
  return true;
}

// A decimal integer after blanks, with an optional sign; nothing when no
// digit follows. Digits beyond what an int64 holds are skipped.
std::optional<std::int64_t> TakeInteger(PdfWriter* ctx, ScanWindow& window) {
  int c = pdfw_scan_skip_blanks(ctx, window);
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    ++window.pos;
    c = pdfw_scan_peek(ctx, window);
  }
  if (!IsAsciiDigit(c)) return std::nullopt;
  std::int64_t value = 0;
  int digits = 0;
  while (IsAsciiDigit(c = pdfw_scan_peek(ctx, window))) {
    if (digits++ < kScanMaxDigits) value = value * 10 + (c - '0');
    ++window.pos;
  }
  return negative ? -value : value;
}

// The bytes of a string's text (between its delimiters): hex digits
// decoded, a literal's escapes resolved.
std::string StringTextBytes(const std::string& text, bool literal) {
  if (literal) {
    std::string bytes = text;
    pdfw_unescape_literal(bytes);
    return bytes;
  }
  std::size_t pos = 0;
  const std::string wrapped = text + ">";
  return pdfw_text_hex_string(wrapped, pos).value_or(std::string());
}

// ---- the trailer scan ---------------------------------------------------------------------

// What the sections and trailers give, the newest first.
struct TrailerScan {
  std::int64_t size = 0;  // the newest /Size
  std::int64_t lastSubsectionCount = 0;
  std::int64_t highestNumber = 0;  // of any row
  std::int32_t root = 0;
  std::int32_t info = 0;
  std::int32_t encrypt = 0;
  std::int64_t encryptGeneration = 0;
  // An /Encrypt that is neither a reference nor null: an encryption this
  // road cannot read.
  bool encryptUnreadable = false;
  bool idFound = false;
};

// The offset after the last "startxref" of the file's tail; -1 when there is none.
std::int64_t FindStartxref(PdfWriter* ctx) {
  const std::int64_t tail = std::min<std::int64_t>(ctx->target.inputSize, kRawStartxrefTail);
  if (ctx->seek(ctx, ctx->target.inputSize - tail, 0) == 0) return -1;
  std::string block(static_cast<std::size_t>(tail), '\0');
  block.resize(ctx->read(ctx, block.data(), block.size()));
  std::size_t at = std::string::npos;
  for (std::size_t i = block.size(); i-- > 0;) {
    if (EqualNoCase(std::string_view(block).substr(i, std::min<std::size_t>(9, block.size() - i)),
                    "startxref")) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return -1;
  std::size_t digit = at + 9;
  while (digit < block.size() && !IsAsciiDigit(block[digit])) ++digit;
  if (digit >= block.size()) return -1;
  std::int64_t value = 0;
  const auto parsed = std::from_chars(block.data() + digit, block.data() + block.size(), value);
  if (parsed.ec != std::errc{}) return -1;
  return value;
}

// The rows of one subsection; false at the end of the file or for a number
// the tables do not take.
bool ReadRows(PdfWriter* ctx, ScanWindow& window, std::int64_t first, std::int64_t count,
              TrailerScan& scan) {
  for (std::int64_t i = 0; i < count; ++i) {
    if (pdfw_scan_skip_blanks(ctx, window) < 0) return false;
    const std::int64_t offset = pdfw_scan_int(ctx, window);
    const std::int64_t generation = pdfw_scan_int(ctx, window);
    const int kind = pdfw_scan_skip_blanks(ctx, window);
    if (kind < 0) return false;
    pdfw_scan_to_delimiter(ctx, window);
    const std::int64_t number = first + i;
    if (number == 0) continue;  // the head of the free list
    if (number > kMaxRawObjectNumber) {
      pdfw_report(ctx, kWriterErrIO, "object number {0:d} beyond the table's limit",
                  static_cast<long long>(number));
      return false;
    }
    scan.highestNumber = std::max(scan.highestNumber, number);
    // A free row names no object: its offset field links the free list.
    const bool inUse = AsciiLower(static_cast<char>(kind)) == 'n';
    const auto gen = static_cast<std::int32_t>(std::clamp<std::int64_t>(generation, 0, 65535));
    pdfw_set_parsed_object(ctx, number, inUse ? offset : 0, gen, kParsedRecordFirst);
  }
  return true;
}

// A reference's number, its generation and "R"; number 0 when the value is
// none.
struct Reference {
  std::int32_t number = 0;
  std::int64_t generation = 0;
};

Reference TakeReferenceWithGeneration(PdfWriter* ctx, ScanWindow& window) {
  const std::optional<std::int64_t> number = TakeInteger(ctx, window);
  if (!number || *number < 1 || *number > kMaxRawObjectNumber) return {};
  const std::optional<std::int64_t> generation = TakeInteger(ctx, window);
  if (!generation) return {};
  if (pdfw_scan_skip_blanks(ctx, window) != 'R') return {};
  ++window.pos;
  return {static_cast<std::int32_t>(*number), *generation};
}

std::int32_t TakeReference(PdfWriter* ctx, ScanWindow& window) {
  return TakeReferenceWithGeneration(ctx, window).number;
}

// The value of /Encrypt: a reference is taken unless one was taken
// already, null names no encryption, and any other value (a dictionary
// written in the trailer, a number, ...) is read over and marks the
// encryption as unreadable. False at the end of the file.
bool TakeEncryptReference(PdfWriter* ctx, ScanWindow& window, TrailerScan& scan) {
  const int c = pdfw_scan_skip_blanks(ctx, window);
  if (c < 0) return false;
  if (c == 'n') {
    if (TakeWord(ctx, window, "null")) return true;
  } else if (IsAsciiDigit(c)) {
    const Reference reference = TakeReferenceWithGeneration(ctx, window);
    if (reference.number != 0) {
      if (scan.encrypt == 0) {
        scan.encrypt = reference.number;
        scan.encryptGeneration = reference.generation;
      }
      return true;
    }
  }
  if (scan.encrypt == 0) scan.encryptUnreadable = true;
  return true;
}

// A value of the trailer that the scan does not take; false at the end of
// the file. A damaged trailer's stray delimiter where a value should stand
// is read over as a value of its own, so that the keys around it still
// count.
bool SkipTrailerValue(PdfWriter* ctx, ScanWindow& window) {
  return pdfw_scan_skip_value(ctx, window, StrayDelimiter::kReadOver);
}

// The /ID array; false at the end of the file.
bool ReadIdentifiers(PdfWriter* ctx, ScanWindow& window, TrailerScan& scan) {
  if (pdfw_scan_skip_blanks(ctx, window) != '[') return SkipTrailerValue(ctx, window);
  ++window.pos;
  std::array<std::string, 2> texts;
  std::array<bool, 2> literal{};
  bool usable = true;
  for (std::size_t i = 0; i < 2; ++i) {
    const int c = pdfw_scan_skip_blanks(ctx, window);
    if (c != '(' && c != '<') {
      usable = false;
      break;
    }
    literal[i] = c == '(';
    bool kept = false;
    std::optional<std::string> text =
        pdfw_scan_string_text(ctx, window, kMaxRawIdStringBytes, kept);
    if (!text) return false;
    usable = usable && kept;
    texts[i] = std::move(*text);
  }
  // The rest of the array, whatever it holds.
  for (int c; (c = pdfw_scan_skip_blanks(ctx, window)) != ']';) {
    if (c < 0 || !SkipTrailerValue(ctx, window)) return false;
  }
  ++window.pos;
  if (!usable || scan.idFound) return true;
  scan.idFound = true;
  ctx->target.parsedIdText = texts;
  ctx->target.parsedIdLiteral = literal;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string bytes = StringTextBytes(texts[i], literal[i]);
    pdfw_set_file_id(ctx, i, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  return true;
}

// The trailer dictionary after "trailer"; the offset of the section /Prev
// names, 0 when it names none, -1 when the dictionary is broken.
std::int64_t ReadTrailer(PdfWriter* ctx, ScanWindow& window, TrailerScan& scan) {
  if (pdfw_scan_skip_blanks(ctx, window) != '<' || !TakeWord(ctx, window, "<<")) return -1;
  std::int64_t prev = 0;
  for (;;) {
    const int c = pdfw_scan_skip_blanks(ctx, window);
    if (c < 0) return -1;
    if (c == '>') {
      return TakeWord(ctx, window, ">>") ? prev : -1;
    }
    if (c != '/') {
      if (!SkipTrailerValue(ctx, window)) return -1;
      continue;
    }
    // Compared as the reader compares names: escapes resolved, case kept.
    const std::string written = "/" + pdfw_scan_name(ctx, window, kMaxTrailerKeyBytes);
    const std::string key = PdfTextCursor(written).Name();
    if (key == "Size") {
      const std::optional<std::int64_t> value = TakeInteger(ctx, window);
      if (value && scan.size == 0) scan.size = *value;
    } else if (key == "Prev") {
      const std::optional<std::int64_t> value = TakeInteger(ctx, window);
      if (value && *value > 0) prev = *value;
    } else if (key == "Encrypt") {
      if (!TakeEncryptReference(ctx, window, scan)) return -1;
    } else if (key == "Root" || key == "Info") {
      std::int32_t& field = key == "Root" ? scan.root : scan.info;
      const std::int32_t number = TakeReference(ctx, window);
      if (field == 0) field = number;
    } else if (key == "ID") {
      if (!ReadIdentifiers(ctx, window, scan)) return -1;
    } else if (!SkipTrailerValue(ctx, window)) {
      return -1;
    }
  }
}

// One classic section at the window's position: its subsections, then its
// trailer. The /Prev offset (0 for none), or -1 when the section is not one
// (a cross-reference stream, or a table without "trailer").
std::int64_t ReadSection(PdfWriter* ctx, ScanWindow& window, TrailerScan& scan) {
  if (const int c = pdfw_scan_skip_blanks(ctx, window); c != 'x' && c != 'X') return -1;
  if (!TakeWord(ctx, window, "xref")) return -1;
  for (;;) {
    const int c = pdfw_scan_skip_blanks(ctx, window);
    if (c == 't' || c == 'T') {
      if (!TakeWord(ctx, window, "trailer")) return -1;
      return ReadTrailer(ctx, window, scan);
    }
    if (!IsAsciiDigit(c)) return -1;
    const std::int64_t first = pdfw_scan_int(ctx, window);
    if (pdfw_scan_skip_blanks(ctx, window) < 0) return -1;
    const std::int64_t count = pdfw_scan_count(ctx, window);
    scan.lastSubsectionCount = count;
    if (!ReadRows(ctx, window, first, count, scan)) return -1;
  }
}

// The object-number base from the newest /Size, never below a number the
// tables hold: new objects must not take the number of an existing one.
std::int64_t ObjectBase(const TrailerScan& scan) {
  std::int64_t base = scan.size - 1;
  // A /Size one smaller than the last subsection's row count.
  if (base == scan.lastSubsectionCount - 2) base = scan.lastSubsectionCount - 1;
  return std::max(base, scan.highestNumber);
}

// Where the objects the tables place begin, for the extent of each.
void NoteObjectStarts(PdfWriter* ctx) {
  if (!ctx->rawRoad) return;
  std::vector<std::int64_t>& starts = ctx->rawRoad->objectStarts;
  starts.clear();
  for (const std::int64_t offset : ctx->target.parsedOffsets) {
    if (offset > 0 && offset < ctx->target.inputSize) starts.push_back(offset);
  }
  std::ranges::sort(starts);
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
}

// True when the number names an object the tables hold in use.
bool HasObject(const PdfWriter* ctx, std::int32_t number) {
  return number > 0 && static_cast<std::size_t>(number) < ctx->target.parsedOffsets.size() &&
         ctx->target.parsedOffsets[static_cast<std::size_t>(number)] > 0;
}

// Whether the /Encrypt reference names an object of the tables, generation
// included: another generation names nothing, which readers take as no
// encryption at all.
bool NamesEncryptObject(const PdfWriter* ctx, const TrailerScan& scan) {
  if (!HasObject(ctx, scan.encrypt)) return false;
  const auto number = static_cast<std::size_t>(scan.encrypt);
  const std::int32_t generation =
      number < ctx->target.parsedGenerations.size() ? std::max(ctx->target.parsedGenerations[number], 0) : 0;
  return generation == scan.encryptGeneration;
}

// Whether the first identifier, when it is a hex string, holds only hex
// digits (an even count) and white space. Readers take other bytes and an
// odd last digit in ways of their own, and an encrypted file's key derives
// from the bytes they read.
bool IsPlainHexIdentifier(const PdfWriter* ctx) {
  if (ctx->target.parsedIdLiteral[0]) return true;
  std::size_t digits = 0;
  for (const char c : ctx->target.parsedIdText[0]) {
    if (HexDigitValue(static_cast<unsigned char>(c)) >= 0) {
      ++digits;
    } else if (!IsPdfWhiteSpace(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return digits % 2 == 0;
}

// The first integer of an object text: its number.
std::int64_t LeadingNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsPdfWhiteSpace(static_cast<unsigned char>(text[pos]))) ++pos;
  std::int64_t number = -1;
  std::from_chars(text.data() + pos, text.data() + text.size(), number);
  return number;
}

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;

// The page-tree root the catalog names; 0 when it names none.
std::int32_t PagesRootNumber(const EditedText& catalog) {
  const Index pages = catalog.FindNonNull(catalog.Dictionary(), "Pages");
  return pages == kNone ? 0 : ReferencedNumber(catalog[pages]);
}

// The bytes of a string value as the reader reads them; nothing for
// another value.
std::optional<std::string> StringOf(const EditedText& object, Index value) {
  if (value == kNone || !object[value].object.IsString()) return std::nullopt;
  return std::string(object[value].object.GetString()->View());
}

// The number a value holds; nothing for another value.
std::optional<double> NumberOf(const EditedText& object, Index value) {
  if (value == kNone || !object[value].object.IsNum()) return std::nullopt;
  const PdfObject& number = object[value].object;
  return number.IsInt() ? static_cast<double>(number.GetInt64()) : number.GetReal();
}

// The owner of the Info's strings in the file.
StringOwner InputInfoOwner(const PdfWriter* ctx) {
  return pdfw_input_string_owner(ctx, ctx->target.parsedInfoObject);
}

// The entries of the Info object that the Info written again gives no
// value of its own (pdfw_info_has_own_entry), each key and value as the
// file writes them: the Info keeps its number and generation, and with
// them its strings' key. Nothing when the value of such an entry does not close
// inside the object (a string or bracket the object's text ends in):
// copied as far as it runs, it would carry what follows the object into
// the update.
std::optional<std::vector<CopiedInfoEntry>> KeptInfoEntries(PdfWriter* ctx,
                                                            const EditedText& object) {
  std::vector<CopiedInfoEntry> kept;
  const Index dict = object.Dictionary();
  if (dict == kNone) return kept;  // an Info that is none has no entries
  const PdfTextReading& reading = object.Reading();
  for (Index entry = reading.FirstIn(dict); entry != kNone; entry = reading.NextIn(dict, entry)) {
    const PdfTextReading::Value& value = object[entry];
    const bool own = pdfw_info_has_own_entry(ctx, value.name);
    // A keyword where a value should stand (">>" after a key): the
    // dictionary ends there for every reader but ours, which reads on.
    const bool keyword = value.object.IsCommand() || value.object.IsError();
    if (keyword || !reading.ReadsWhole(entry)) {
      // What follows a value of the writer's own is that value's.
      if (own || keyword) break;
      pdfw_report(ctx, kWriterErrIO, "the Info's /{0:s} runs past its object", value.name.c_str());
      return std::nullopt;
    }
    if (own) continue;
    const std::string_view keyText =
        std::string_view(object.Text()).substr(value.key + 1, value.keyEnd - value.key - 1);
    kept.push_back(CopiedInfoEntry{
        value.name,
        std::string(object.ValueText(entry)),
        std::string(keyText)});
  }
  return kept;
}

}  // namespace

// ---- opening ----------------------------------------------------------------------------

int pdfw_raw_check_header(const char* path) {
  platform::OwnedFile file = platform::OpenFile(path, "rb");
  if (file == nullptr) return kRawFailed;
  std::array<char, kHeaderBytes> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
  const std::string_view text(head.data(), got);
  const std::size_t percent = text.find('%');
  if (percent == std::string_view::npos || percent + 8 > text.size()) return kRawBadVersion;
  const std::string_view version = text.substr(percent, 8);
  for (std::string_view accepted : kAcceptedVersions) {
    if (EqualNoCase(version, accepted)) return kRawOpened;
  }
  return kRawBadVersion;
}

// ---- scanning ---------------------------------------------------------------------------------

int pdfw_raw_scan_trailer(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx) || ctx->seek == nullptr || ctx->read == nullptr) return 0;
  const std::int64_t startxref = FindStartxref(ctx);
  if (startxref < 0 || startxref >= ctx->target.inputSize) {
    pdfw_report(ctx, kWriterErrIO, "no usable startxref in the file's last bytes");
    return 0;
  }
  ctx->target.prevOffset = startxref;

  TrailerScan scan;
  ScanWindow window(kTrailerWindowBytes);
  std::set<std::int64_t> visited;
  for (std::int64_t section = startxref; section > 0;) {
    if (!visited.insert(section).second) break;  // a /Prev loop: every section is read
    if (static_cast<int>(visited.size()) > kMaxRawXrefSections || section >= ctx->target.inputSize ||
        ctx->seek(ctx, section, 0) == 0) {
      return 0;
    }
    window.count = 0;
    window.pos = 0;
    section = ReadSection(ctx, window, scan);
    if (section < 0) {
      pdfw_report(ctx, kWriterErrIO, "a cross-reference section is no classic table");
      return 0;
    }
  }

  NoteObjectStarts(ctx);
  const std::int64_t base = ObjectBase(scan);
  if (base < 1 || base > kMaxRawObjectNumber) return 0;
  ctx->objectBase = static_cast<std::int32_t>(base);
  if (!HasObject(ctx, scan.root)) return 0;
  ctx->target.rootObject = scan.root;
  if (ctx->rawRoad) ctx->rawRoad->trailerInfo = scan.info;
  // An Info object a newer section freed is no Info: the update writes a new one.
  ctx->target.parsedInfoObject = HasObject(ctx, scan.info) ? scan.info : 0;

  if (scan.encryptUnreadable || (scan.encrypt != 0 && !NamesEncryptObject(ctx, scan))) {
    pdfw_report(ctx, kWriterErrIO, "the file's /Encrypt is no dictionary the raw update reads");
    return 0;
  }
  if (scan.encrypt != 0 && !IsPlainHexIdentifier(ctx)) {
    pdfw_report(ctx, kWriterErrIO, "the file's identifier reads differently in other readers");
    return 0;
  }
  if (scan.encrypt != 0) {
    ctx->crypt.kind = kWriterCryptRc4;
    ctx->crypt.encryptObject = scan.encrypt;
    // Without an identifier the key derives from no identifier bytes.
    if (!ctx->fileIdBytes[0]) ctx->fileIdBytes[0].emplace();
    if (pdfw_raw_read_encrypt(ctx) != 1 || pdfw_authenticate(ctx) != 1) {
      pdfw_report(ctx, kWriterErrIO, "the encryption of the file is not one the raw update takes");
      ctx->crypt = WriterEncryption{};
      return 0;
    }
  }
  if (!pdfw_raw_read_info(ctx)) return 0;

  std::optional<EditedText> catalog = pdfw_raw_load_object(ctx, ctx->target.rootObject);
  if (!catalog) return 0;
  const std::int32_t pages = PagesRootNumber(*catalog);
  ctx->target.catalogText = std::move(*catalog).Take();
  if (pages > 0 && pages <= kMaxRawObjectNumber) {
    ctx->target.pagesRootObject = pages;
    if (std::optional<EditedText> root = pdfw_raw_load_object(ctx, pages)) {
      if (const std::optional<double> count =
              NumberOf(*root, root->FindNonNull(root->Dictionary(), "Count"))) {
        ctx->target.pagesRootCount =
            static_cast<std::int32_t>(std::clamp(*count, 0.0, double{INT32_MAX}));
      }
      ctx->target.pagesRootText = std::move(*root).Take();
    }
  }
  return 1;
}

int pdfw_raw_read_encrypt(PdfWriter* ctx) {
  const std::optional<EditedText> text = pdfw_raw_load_object(ctx, ctx->crypt.encryptObject);
  if (!text) return 0;
  const EditedText& object = *text;
  const Index dict = object.Dictionary();
  // Crypt filters (revision 4 and later) are not the plain RC4 of this road.
  if (dict == kNone || object.Find(dict, "CF") != kNone) return 0;
  WriterEncryption& crypt = ctx->crypt;

  const std::optional<double> permissions = NumberOf(object, object.Find(dict, "P"));
  if (!permissions) return 0;
  crypt.permissions = static_cast<std::int32_t>(
      static_cast<std::int64_t>(std::clamp(*permissions, -2147483648.0, 4294967295.0)));

  crypt.keyLength = 5;
  if (const std::optional<double> bits = NumberOf(object, object.Find(dict, "Length"));
      bits && *bits >= 40 && *bits <= 128) {
    crypt.keyLength = static_cast<std::int32_t>(*bits) / 8;
  }
  crypt.revision = 0;
  if (const Index revisionEntry = object.Find(dict, "R"); revisionEntry != kNone) {
    const std::optional<double> revision = NumberOf(object, revisionEntry);
    if (!revision || (*revision != 2 && *revision != 3)) return 0;
    crypt.revision = static_cast<std::int32_t>(*revision);
  }

  for (const auto& [key, entry] : {std::pair{"U", &crypt.user}, std::pair{"O", &crypt.owner}}) {
    const std::optional<std::string> bytes = StringOf(object, object.Find(dict, key));
    if (!bytes || bytes->empty()) return 0;
    entry->fill(0);
    std::memcpy(entry->data(), bytes->data(), std::min(bytes->size(), entry->size()));
  }
  return 1;
}

bool pdfw_raw_read_info(PdfWriter* ctx) {
  if (ctx->target.parsedInfoObject == 0) return true;
  const std::optional<EditedText> text = pdfw_raw_load_object(ctx, ctx->target.parsedInfoObject);
  if (!text) return true;
  for (std::string_view key : {"/Title", "/Author", "/Subject", "/Keywords", "/Creator",
                               "/Producer", "/CreationDate", "/ModDate", "/Trapped"}) {
    pdfw_raw_read_info_entry(ctx, *text, key);
  }
  std::optional<std::vector<CopiedInfoEntry>> kept = KeptInfoEntries(ctx, *text);
  if (!kept) return false;
  pdfw_set_copied_info(ctx, std::move(*kept));
  return true;
}

void pdfw_raw_read_info_entry(PdfWriter* ctx, const EditedText& info, std::string_view key) {
  struct Slot {
    std::string_view key;
    WriterInfoText slot;
  };
  static constexpr std::array<Slot, 9> kSlots = {{{"/Title", kInfoTitle},
                                                  {"/Author", kInfoAuthor},
                                                  {"/Subject", kInfoSubject},
                                                  {"/Keywords", kInfoKeywords},
                                                  {"/Creator", kInfoCreator},
                                                  {"/Producer", kInfoProducer},
                                                  {"/CreationDate", kInfoCreationDate},
                                                  {"/ModDate", kInfoModDate},
                                                  {"/Trapped", kInfoTrapped}}};
  const auto slot = std::find_if(kSlots.begin(), kSlots.end(),
                                 [&](const Slot& s) { return EqualNoCase(s.key, key); });
  if (slot == kSlots.end() || !key.starts_with('/')) return;
  const std::optional<std::string> value =
      StringOf(info, info.Find(info.Dictionary(), key.substr(1)));
  if (!value) return;
  const StringOwner owner = InputInfoOwner(ctx);
  const std::vector<std::uint8_t> plain = pdfw_decrypt_string(
      ctx, {reinterpret_cast<const std::uint8_t*>(value->data()), value->size()}, owner.number,
      owner.generation);
  ctx->info[slot->slot].assign(plain.begin(), plain.end());
}

std::size_t pdfw_raw_object_extent(const PdfWriter* ctx, std::int64_t offset) {
  if (!ctx->rawRoad || offset < 0 || offset >= ctx->target.inputSize) {
    return std::string_view::npos;
  }
  const std::vector<std::int64_t>& starts = ctx->rawRoad->objectStarts;
  const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
  return static_cast<std::size_t>((next == starts.end() ? ctx->target.inputSize : *next) - offset);
}

namespace {

// Where the first "endobj" stands in a stream object's text from `from`
// on (case ignored): its data may hold any bytes, and is not read as
// tokens. npos when it has not come.
std::size_t EndobjInData(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at + kEndObj.size() <= text.size(); ++at) {
    if (AsciiLower(text[at]) == 'e' && EqualNoCase(text.substr(at, kEndObj.size()), kEndObj)) {
      return at;
    }
  }
  return std::string_view::npos;
}

// Where the keyword "endobj" stands among the tokens from `from` on, as the
// reader's lexer cuts them; npos when the text ends first, or when it ends
// so close after that keyword that more text could still continue it.
std::size_t EndobjToken(std::string_view text, std::size_t from, bool whole) {
  ObjectLexer lexer(nullptr,
                    MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                 static_cast<std::int64_t>(from),
                                                 static_cast<std::int64_t>(text.size() - from),
                                                 PdfObject::MakeNull()));
  lexer.KeepTokenStarts();
  for (PdfObject token = lexer.GetToken(); !token.IsEof(); token = lexer.GetToken()) {
    if (!token.IsCommand("endobj")) continue;
    const auto at = static_cast<std::size_t>(lexer.TokenStart());
    return whole || at + kEndObj.size() < text.size() ? at : std::string_view::npos;
  }
  return std::string_view::npos;
}

// Where the object whose text (as far as read) `reading` holds ends, just
// past its "endobj": after its value as the parser reads it (the first
// "endobj" token after a value that other tokens follow; the first
// "endobj" in a stream's data). npos when more text is needed or, when
// the text is whole, when none comes.
std::size_t ObjectTextEnd(std::string_view text, const PdfTextReading& reading, bool whole) {
  const std::size_t at = reading.FollowerAt();
  std::size_t endobj = std::string_view::npos;
  switch (reading.After()) {
    case PdfTextReading::Follower::kNothing:
      return std::string_view::npos;
    case PdfTextReading::Follower::kEndobj:
      // A keyword the text's end cuts could be longer.
      if (!whole && at + kEndObj.size() >= text.size()) return std::string_view::npos;
      endobj = at;
      break;
    case PdfTextReading::Follower::kStream:
      endobj = EndobjInData(text, at + std::string_view("stream").size());
      break;
    case PdfTextReading::Follower::kOther:
      endobj = EndobjToken(text, at, whole);
      break;
  }
  return endobj == std::string_view::npos ? endobj : endobj + kEndObj.size();
}

// An object whose value runs on past where its text may end (a string or
// bracket that never closes there): its text as far as readers that stop
// at the first "endobj" take it, read as it is, so that every caller finds
// its value open; nothing without an "endobj" at all.
std::optional<EditedText> RunningOn(std::string text) {
  const std::size_t endobj = EndobjInData(text, 0);
  if (endobj == std::string_view::npos) return std::nullopt;
  text.resize(endobj + kEndObj.size());
  return EditedText(std::move(text));
}

}  // namespace

std::optional<EditedText> pdfw_raw_load_object(PdfWriter* ctx, std::int32_t number) {
  if (!HasObject(ctx, number) || ctx->seek == nullptr || ctx->read == nullptr) return std::nullopt;
  const std::int64_t offset = ctx->target.parsedOffsets[static_cast<std::size_t>(number)];
  if (ctx->seek(ctx, offset, 0) == 0) return std::nullopt;
  // An object's text ends before the next object the tables place begins.
  const std::size_t limit = std::min(kMaxRawObjectTextBytes, pdfw_raw_object_extent(ctx, offset));
  std::string text;
  std::size_t piece = kObjectFirstRead;
  while (text.size() < limit) {
    const std::size_t old = text.size();
    text.resize(old + std::min(piece, limit - old));
    // Doubling: each piece read again costs no more than all before it.
    piece *= 2;
    const std::size_t got = ctx->read(ctx, text.data() + old, text.size() - old);
    text.resize(old + got);
    const bool whole = got == 0 || text.size() == limit;
    if (old == 0 && LeadingNumber(text) != number) return std::nullopt;
    PdfTextReading reading = PdfTextReading::OfObject(text);
    if (!reading.HasHeader()) {
      if (whole) return std::nullopt;
      continue;
    }
    if (reading.ObjectNumber() != number) return std::nullopt;
    const std::size_t end = ObjectTextEnd(text, reading, whole);
    if (end != std::string_view::npos) {
      text.resize(end);
      return EditedText(std::move(text), std::move(reading));
    }
    if (whole) return RunningOn(std::move(text));
  }
  return std::nullopt;
}

// ---- strings and numbers -----------------------------------------------------------------

int pdfw_octal_value(std::string_view digits) {
  int value = 0;
  for (std::size_t i = 0; i < digits.size() && i < 3 && digits[i] >= '0' && digits[i] <= '7'; ++i) {
    value = value * 8 + (digits[i] - '0');
  }
  return value;
}

void pdfw_unescape_literal(std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\\' || i + 1 >= bytes.size()) {
      out += bytes[i];
      continue;
    }
    const char next = bytes[++i];
    switch (next) {
      case '\r':
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;  // CR LF is one line end
        break;
      case '\n':
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      default:
        if (next >= '0' && next <= '7') {
          std::size_t length = 1;
          while (length < 3 && i + length < bytes.size() && bytes[i + length] >= '0' &&
                 bytes[i + length] <= '7') {
            ++length;
          }
          out += static_cast<char>(pdfw_octal_value(std::string_view(bytes).substr(i, length)));
          i += length - 1;
        } else {
          out += next;
        }
        break;
    }
  }
  bytes = std::move(out);
}

std::optional<std::string> pdfw_text_hex_string(std::string_view text, std::size_t& pos) {
  std::string bytes;
  int high = -1;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '>') {
      ++pos;
      return bytes;  // an odd last digit is dropped
    }
    const int digit = HexDigitValue(static_cast<unsigned char>(c));
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return std::nullopt;
}

}  // namespace tv

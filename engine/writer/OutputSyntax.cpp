#include "engine/writer/OutputSyntax.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/writer/ContentScope.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/RealText.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

// The version line ends right after the version: readers take a text comment
// on that line (the marker) for a damaged header.
constexpr std::array<std::string_view, 9> kVersionTexts = {
    "%PDF-1.0\n", "%PDF-1.1\n", "%PDF-1.2\n", "%PDF-1.3\n", "%PDF-1.4\n",
    "%PDF-1.5\n", "%PDF-1.6\n", "%PDF-1.7\n", "%PDF-1.8\n"};

// Deepest nesting of arrays and dictionaries the serialiser follows; parsed
// values are trees, but a hostile file may nest them arbitrarily deep.
constexpr int kMaxSerializeDepth = 256;

void AppendInt(std::string& text, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}


void AppendString(PdfWriter* ctx, std::string& text, const EngineString& value) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(value.Text()),
                                            value.Length());
  if (pdfw_encrypts_strings(ctx)) {
    const OutputBuffer& output = *ctx->output;
    text += '<' +
            pdfw_hex_digits(pdfw_encrypt_string(ctx, bytes, output.objectNumber, output.generation),
                            false) +
            "> ";
    return;
  }
  if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
    text += '<' + pdfw_hex_digits(bytes, false) + "> ";
    return;
  }
  text += '(';
  for (std::uint8_t byte : bytes) {
    switch (byte) {
      case '(':
      case ')':
      case '\\':
        text += '\\';
        text += static_cast<char>(byte);
        break;
      case '\r':
        text += "\\r";
        break;
      case '\n':
        text += "\\n";
        break;
      default:
        text += static_cast<char>(byte);
        break;
    }
  }
  text += ") ";
}

bool RenumbersReference(int mode, std::int32_t number) {
  return mode == 1 || mode == kSerializeWithoutPages || (mode > 1 && number != mode - 1);
}

void Serialize(PdfWriter* ctx, const PdfObject& object, std::string& text, int mode,
               int lengthIndex, int depth);

void SerializeDictEntries(PdfWriter* ctx, const PdfDict& dict, std::string& text, int mode,
                          int lengthIndex, int depth) {
  for (int i = 0; i < dict.Count(); ++i) {
    const std::string_view key = dict.GetKey(i);
    if (mode == kSerializeWithoutPages && key == "Pages") continue;
    pdfw_append_name(key, text);
    const PdfObject& raw = dict.ValueAt(i);
    const int valueLength = (lengthIndex > 0 && i + 1 == lengthIndex) ? -1 : 0;
    if (mode == kSerializeInlineArrays && raw.IsRef()) {
      PdfObject resolved = dict.GetValue(i);
      if (resolved.IsArray()) {
        Serialize(ctx, resolved, text, mode, valueLength, depth + 1);
        continue;
      }
    }
    Serialize(ctx, raw, text, mode, valueLength, depth + 1);
  }
}

void Serialize(PdfWriter* ctx, const PdfObject& object, std::string& text, int mode,
               int lengthIndex, int depth) {
  if (depth > kMaxSerializeDepth) {
    text += "null ";
    return;
  }
  switch (object.Type()) {
    case kObjBoolean:
      text += object.GetBool() ? "true " : "false ";
      break;
    case kObjInteger: {
      std::int64_t value = object.GetInt64();
      // The body length of an AES-encrypted copy: vector plus padded body.
      if (lengthIndex == -1) value = (value / 16 + 2) * 16;
      AppendInt(text, value);
      text += ' ';
      break;
    }
    case kObjReal:
      pdfw_append_real(text, object.GetReal());
      text += ' ';
      break;
    case kObjString:
      AppendString(ctx, text, *object.GetString());
      break;
    case kObjName:
      pdfw_append_name(object.GetName(), text);
      break;
    case kObjNull:
      text += "null ";
      break;
    case kObjArray: {
      const PdfArray& array = *object.GetArray();
      text += "[ ";
      for (int i = 0; i < array.Count(); ++i)
        Serialize(ctx, array.ItemAt(i), text, mode, 0, depth + 1);
      text += "] ";
      break;
    }
    case kObjDictionary:
      text += "<< ";
      SerializeDictEntries(ctx, *object.GetDict(), text, mode, 0, depth);
      text += ">> ";
      break;
    case kObjStream:
      if (ctx->writeDirectStream) {
        // Held directly in a value, which readers refuse: an object of its own.
        const auto [number, generation] = ctx->writeDirectStream(object);
        AppendInt(text, number);
        text += ' ';
        AppendInt(text, generation);
        text += " R ";
        break;
      }
      // Only the dictionary: the caller copies the body.
      text += "<< ";
      if (const PdfDict* dict = object.GetStream()->GetStreamDict()) {
        SerializeDictEntries(ctx, *dict, text, mode, lengthIndex, depth);
      }
      text += ">> ";
      break;
    case kObjRef: {
      std::int32_t number = object.GetRefNum();
      std::int32_t generation = object.GetRefGen();
      if (RenumbersReference(mode, number) && ctx->mapObjectNumber) {
        std::tie(number, generation) = ctx->mapObjectNumber(number, generation);
      }
      AppendInt(text, number);
      text += ' ';
      AppendInt(text, generation);
      text += " R ";
      break;
    }
    default:
      // What the parser could not read (an error, a stray command) has no
      // text form; null keeps a dictionary's key paired with a value.
      text += "null ";
      break;
  }
}

}  // namespace


void pdfw_write_header(PdfWriter* ctx) {
  const int code = ctx->version;
  pdfw_puts(ctx, code >= 10 && code <= 18 ? kVersionTexts[code - 10] : kVersionTexts[4]);
  pdfw_write(ctx, kHeaderMarker.data(), 16);
  pdfw_puts(ctx, kHeaderLineEnd);
}

const ObjectOffsetTable& pdfw_object_offsets(const PdfWriter* ctx) { return ctx->offsets; }

namespace {

// Whether the input names the file number: new objects come in ascending
// order, so the names passed over are never looked at again.
bool NamedByInput(PdfWriter* ctx, std::int64_t number) {
  const std::vector<std::int32_t>& named = ctx->namedNumbers;
  std::size_t& next = ctx->nextNamedNumber;
  while (next < named.size() && named[next] < number) ++next;
  return next < named.size() && named[next] == number;
}

}  // namespace

std::int32_t pdfw_alloc_object(PdfWriter* ctx) {
  do {
    ++ctx->lastObject;
    ctx->offsets.GrowTo(static_cast<std::size_t>(ctx->lastObject) + 1);
    // A number passed over stays unwritten: a free row.
    ctx->offsets[static_cast<std::size_t>(ctx->lastObject)] = -1;
  } while (NamedByInput(ctx, std::int64_t{ctx->objectBase} + ctx->lastObject));
  if (std::int64_t{ctx->objectBase} + ctx->lastObject > kMaxObjectNumber &&
      !ctx->output->writeFailed) {
    // Readers refuse the number, and with it the table that holds it.
    pdfw_report(ctx, kWriterErrRange, "no object number is left for a new object");
    ctx->output->writeFailed = true;
  }
  return ctx->lastObject;
}

void pdfw_pass_over_numbers(PdfWriter* ctx, std::vector<std::int32_t> numbers) {
  const std::vector<std::int32_t>& named = ctx->namedNumbers;
  numbers.insert(numbers.end(), named.begin() + static_cast<std::ptrdiff_t>(ctx->nextNamedNumber),
                 named.end());
  std::ranges::sort(numbers);
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  const std::int64_t passed = std::int64_t{ctx->objectBase} + ctx->lastObject;
  std::erase_if(numbers, [&](std::int32_t number) { return number <= passed; });
  numbers.shrink_to_fit();
  ctx->namedNumbers = std::move(numbers);
  ctx->nextNamedNumber = 0;
}

bool pdfw_numbers_left_for_update(const PdfWriter* ctx, std::int64_t pageObjects) {
  // The number the last expected object would take, each name below it
  // passed over.
  std::int64_t last = std::int64_t{ctx->objectBase} + ctx->lastObject + kNewObjectsPerUpdate +
                      std::clamp<std::int64_t>(pageObjects, 0, kMaxObjectNumber);
  const std::vector<std::int32_t>& named = ctx->namedNumbers;
  for (std::size_t i = ctx->nextNamedNumber; i < named.size() && named[i] <= last; ++i) ++last;
  return last <= kMaxObjectNumber;
}

std::int32_t pdfw_begin_object(PdfWriter* ctx, std::int32_t n) {
  if (n == 0) n = pdfw_alloc_object(ctx);
  if (n > 0 && static_cast<std::size_t>(n) < ctx->offsets.size()) {
    ctx->offsets[static_cast<std::size_t>(n)] = pdfw_tell(ctx);
  }
  pdfw_put_int(ctx, static_cast<std::int64_t>(ctx->objectBase) + n, " 0 obj ");
  return n;
}

void pdfw_begin_stream(PdfWriter* ctx) {
  if (ctx->streamOpen) return;
  const std::int32_t stream = pdfw_begin_object(ctx, 0);
  ctx->contentStreams.push_back(stream);
  ctx->contentLayers.push_back(0);
  ctx->streamOpen = true;
  ctx->streamLengthObject = pdfw_alloc_object(ctx);
  pdfw_put_int(ctx, static_cast<std::int64_t>(ctx->objectBase) + ctx->streamLengthObject,
               " 0 R ", 0, ' ', " <</Length ");
  // CR LF after "stream": after a lone CR, a reader takes a body that
  // starts with LF as starting one byte later.
  pdfw_puts(ctx, ctx->compressLevel != 0 ? "/Filter /FlateDecode >>  stream\r\n" : ">>  stream\r\n");
  pdfw_compress_begin(ctx, stream, 0);
  ctx->streamStart = pdfw_tell(ctx);
  ctx->contentMode = kContentStream;
}

std::size_t pdfw_content_stream_count(const PdfWriter* ctx) { return ctx->contentStreams.size(); }

bool pdfw_content_stream_open(const PdfWriter* ctx) { return ctx->streamOpen; }

const std::vector<std::int32_t>& pdfw_content_streams(const PdfWriter* ctx) {
  return ctx->contentStreams;
}

void pdfw_set_stream_layer(PdfWriter* ctx, std::size_t first, std::size_t end,
                           std::int32_t layer) {
  end = std::min(end, ctx->contentLayers.size());
  for (std::size_t i = first; i < end; ++i) ctx->contentLayers[i] = layer;
}

void pdfw_end_stream(PdfWriter* ctx) {
  if (!ctx->streamOpen) return;
  pdfw_end_text_object(ctx);  // a text object never spans two streams
  ctx->contentMode = kContentNone;
  ctx->streamOpen = false;
  pdfw_compress_end(ctx);
  const std::int64_t length = pdfw_tell(ctx) - ctx->streamStart;
  pdfw_puts(ctx, "\rendstream endobj ");
  pdfw_begin_object(ctx, ctx->streamLengthObject);
  pdfw_put_int(ctx, length, " endobj ");
}

// ---- cross-reference rows --------------------------------------------------------

void pdfw_write_xref_free_head(PdfWriter* ctx) { pdfw_puts(ctx, "0000000000 65535 f\r\n"); }

void pdfw_write_xref_row(PdfWriter* ctx, std::int64_t offset, std::int32_t generation) {
  constexpr std::int64_t kLargestOffset = 9'999'999'999;
  constexpr std::int32_t kLargestGeneration = 99'999;
  // Nearly every row: both numbers fit their fields, whose places are fixed.
  if (offset >= 0 && offset <= kLargestOffset && generation >= 0 &&
      generation <= kLargestGeneration) {
    char row[20];
    pdfw_format_digits(row, static_cast<std::uint64_t>(offset), 10);
    row[10] = ' ';
    pdfw_format_digits(row + 11, static_cast<std::uint64_t>(generation), 5);
    std::memcpy(row + 16, " n\r\n", 4);
    pdfw_write(ctx, row, sizeof row);
    return;
  }
  char row[64];
  char* end = pdfw_format_int(row, offset, 10, '0', 10);
  *end++ = ' ';
  end = pdfw_format_int(end, generation, 5, '0', 10);
  std::memcpy(end, " n\r\n", 4);
  pdfw_write(ctx, row, static_cast<std::size_t>(end + 4 - row));
}

void pdfw_write_xref_free_row(PdfWriter* ctx) { pdfw_printf(ctx, "%010ld %05ld f\r\n", 0, 0); }

void pdfw_write_xref_subsection(PdfWriter* ctx, std::int64_t first, std::int64_t count) {
  pdfw_put_int(ctx, first, " ");
  pdfw_put_int(ctx, count, "\r");
}

void pdfw_write_own_object_row(PdfWriter* ctx, std::int32_t n) {
  const std::int64_t offset = ctx->offsets[static_cast<std::size_t>(n)];
  if (offset > 0) {
    pdfw_write_xref_row(ctx, offset, 0);
  } else {
    pdfw_write_xref_free_row(ctx);  // allocated but never written
  }
}

std::string pdfw_document_digest(PdfWriter* ctx, std::int64_t xrefOffset) {
  Md5Context context;
  Md5Init(context);
  std::array<std::uint8_t, 16> random{};
  ctx->entropy->Fill(random);
  const std::uint64_t ticks = ctx->clock->MonotonicMilliseconds();
  Md5Update(context, &xrefOffset, sizeof xrefOffset);
  Md5Update(context, random.data(), random.size());
  Md5Update(context, &ticks, sizeof ticks);
  Md5Update(context, &ctx->lastObject, sizeof ctx->lastObject);
  Md5Update(context, &ctx->pageCount, sizeof ctx->pageCount);
  Md5Update(context, ctx->path.data(), ctx->path.size());
  Md5DigestBytes digest;
  Md5Final(digest, context);
  return pdfw_hex_digits(digest, true);
}

void pdfw_write_startxref(PdfWriter* ctx, std::int64_t xrefOffset, bool blankLine) {
  pdfw_puts(ctx, blankLine ? "\rstartxref\r" : "\rstartxref");
  pdfw_printf(ctx, "\r%ld\r", static_cast<long long>(xrefOffset));
  pdfw_puts(ctx, "%%EOF\r\n");
}

void pdfw_write_new_document_xref_trailer(PdfWriter* ctx) {
  const std::int64_t xrefOffset = pdfw_tell(ctx);
  pdfw_puts(ctx, "xref\r");
  pdfw_printf(ctx, "0 %ld\r", ctx->lastObject + 1);
  pdfw_write_xref_free_head(ctx);
  for (std::int32_t n = 1; n <= ctx->lastObject; ++n) pdfw_write_own_object_row(ctx, n);
  pdfw_puts(ctx, "trailer\r");
  pdfw_puts(ctx, " <<");
  pdfw_printf(ctx, "/Size %ld ", ctx->lastObject + 1);
  pdfw_printf(ctx, "/Root %ld 0 R ", ctx->objectBase + ctx->catalogObject);
  pdfw_printf(ctx, "/Info %ld 0 R ", ctx->objectBase + ctx->infoObject);
  if (pdfw_is_encrypted(ctx)) {
    pdfw_printf(ctx, "/Encrypt %ld 0 R ", ctx->crypt.encryptObject);
    // A document that took over another's encryption keeps its identifier
    // whole (an empty one too): the file key was computed over its bytes.
    const std::string id = ctx->fileIdBytes[0] ? pdfw_hex_digits(*ctx->fileIdBytes[0], true)
                                               : pdfw_hex_digits(ctx->fileId1, true);
    pdfw_puts(ctx, "/ID[<" + id + "><" + id + ">] ");
  } else {
    const std::string digest = pdfw_document_digest(ctx, xrefOffset);
    pdfw_puts(ctx, "/ID[<" + digest + "><" + digest + ">] ");
  }
  pdfw_puts(ctx, ">> ");
  pdfw_write_startxref(ctx, xrefOffset, false);
}

namespace {

// A section of many rows goes to the file in pieces: the buffer would
// otherwise grow (and be filled with zeros, and fault its pages in) to the
// section's size.
void FlushWhenFull(PdfWriter* ctx) {
  if (ctx->output->used >= kOutputInitialSize) pdfw_flush(ctx);
}

// The row of an input object the update wrote again, in a subsection of its
// own: only where the one door wrote it, which read it back before the
// section (ReadBack.h), and with the generation the door wrote it with. Any
// other makes the update fail.
void WriteRowWrittenAgain(PdfWriter* ctx, std::int32_t number, std::int64_t offset) {
  // A number of the update's own (an Info the input lacked) is written once.
  if (number <= ctx->objectBase && !ctx->readBack.WrittenAgainAt(number, offset)) {
    pdfw_report(ctx, kWriterErrInternal, "object {0:d} is written again without being read back",
                number);
    ctx->output->writeFailed = true;
  }
  pdfw_write_xref_subsection(ctx, number, 1);
  pdfw_write_xref_row(ctx, offset, pdfw_parsed_generation(ctx, number));
}

// The section shared by the update forms, after its free head: Info,
// catalog, rewritten objects, then the update's own objects.
void WriteUpdateSubsections(PdfWriter* ctx, std::int64_t infoOffset, std::int64_t catalogOffset) {
  if (ctx->target.parsedInfoObject > 0 && infoOffset >= 0) {
    WriteRowWrittenAgain(ctx, ctx->target.parsedInfoObject, infoOffset);
  }
  if (catalogOffset >= 0 && ctx->target.rootObject > 0) {
    WriteRowWrittenAgain(ctx, ctx->target.rootObject, catalogOffset);
  }
  for (std::int32_t number : ctx->target.rewrittenObjects) {
    if (number < 0) break;
    const auto index = static_cast<std::size_t>(number);
    const std::int64_t offset = index < ctx->target.parsedOffsets.size() ? ctx->target.parsedOffsets[index] : 0;
    WriteRowWrittenAgain(ctx, number, offset);
    FlushWhenFull(ctx);
  }
  pdfw_write_xref_subsection(ctx, ctx->objectBase + 1, ctx->lastObject);
  for (std::int32_t n = 1; n <= ctx->lastObject; ++n) {
    pdfw_write_own_object_row(ctx, n);
    FlushWhenFull(ctx);
  }
}

// The trailer's /Info and /Root name the generation the update wrote each
// with, or the input's where it did not write them.
void WriteSizeInfoRootPrev(PdfWriter* ctx) {
  pdfw_printf(ctx, "/Size %ld ", static_cast<long long>(ctx->objectBase) + ctx->lastObject + 1);
  if (ctx->target.parsedInfoObject > 0) {
    pdfw_printf(ctx, "/Info %ld %ld R ", ctx->target.parsedInfoObject,
                pdfw_parsed_generation(ctx, ctx->target.parsedInfoObject));
  }
  if (ctx->target.rootObject > 0) {
    pdfw_printf(ctx, "/Root %ld %ld R ", ctx->target.rootObject,
                pdfw_parsed_generation(ctx, ctx->target.rootObject));
  }
  if (ctx->target.prevOffset != 0) pdfw_printf(ctx, "/Prev %ld ", static_cast<long long>(ctx->target.prevOffset));
}

// The generation of the input's encryption dictionary, which the trailer
// of a raw update names.
std::int32_t EncryptGeneration(const PdfWriter* ctx) {
  return pdfw_parsed_generation(ctx, ctx->crypt.encryptObject);
}

// The raw forms keep the first identifier as the old trailer had it.
void WriteRawIdentifier(PdfWriter* ctx, std::int64_t xrefOffset) {
  const std::string digest = pdfw_document_digest(ctx, xrefOffset);
  if (!ctx->target.parsedIdText[0].empty() || (pdfw_is_encrypted(ctx) && ctx->fileIdBytes[0])) {
    // The input's first identifier exactly as its file holds it, NUL bytes
    // included: the encryption key of the input derives from it. An
    // encrypted input without one has its key from no identifier bytes,
    // which an empty first string gives too.
    const bool literal = ctx->target.parsedIdLiteral[0];
    pdfw_puts(ctx, literal ? "/ID[(" : "/ID[<");
    pdfw_puts(ctx, ctx->target.parsedIdText[0]);
    pdfw_puts(ctx, (literal ? ")<" : "><") + digest + ">] ");
  } else {
    pdfw_puts(ctx, "/ID[<" + digest + "><" + digest + ">] ");
  }
}

}  // namespace

void pdfw_write_xref_trailer(PdfWriter* ctx, std::int64_t infoOffset, std::int64_t catalogOffset) {
  pdfw_puts(ctx, "xref\r");
  pdfw_printf(ctx, "0 %ld\r", 1);
  pdfw_write_xref_free_head(ctx);
  WriteUpdateSubsections(ctx, infoOffset, catalogOffset);
  pdfw_puts(ctx, "trailer");
  pdfw_puts(ctx, " <<");
  WriteSizeInfoRootPrev(ctx);
  if (ctx->crypt.encryptObject > 0) {
    pdfw_printf(ctx, "/Encrypt %ld %ld R ", ctx->crypt.encryptObject, ctx->crypt.encryptGeneration);
  } else if (!ctx->crypt.storedDictionary.empty()) {
    // The parsed trailer held its /Encrypt dictionary directly.
    pdfw_puts(ctx, "/Encrypt " + ctx->crypt.storedDictionary);
  }
  // The parsed file's identifiers as it had them (an encrypted file's key
  // depends on every byte of the first), else the 16-byte ones.
  auto identifier = [&](std::size_t i, const std::array<std::uint8_t, 16>& cut) {
    return ctx->fileIdBytes[i] ? pdfw_hex_digits(*ctx->fileIdBytes[i], true)
                               : pdfw_hex_digits(cut, true);
  };
  pdfw_puts(ctx,
            "/ID [<" + identifier(0, ctx->fileId1) + "><" + identifier(1, ctx->fileId2) + ">] ");
  pdfw_printf(ctx, "/Dovazid %s ", pdfw_provenance_value(ctx->target.inputSize).c_str());
  pdfw_puts(ctx, ">> ");
}

void pdfw_write_raw_update_xref_trailer(PdfWriter* ctx, std::int64_t infoOffset) {
  const std::int64_t xrefOffset = pdfw_tell(ctx);
  pdfw_puts(ctx, "xref\r");
  pdfw_printf(ctx, "0 %ld\r", 1);
  pdfw_write_xref_free_head(ctx);
  WriteUpdateSubsections(ctx, infoOffset, -1);
  pdfw_puts(ctx, "trailer");
  pdfw_puts(ctx, " <<");
  WriteSizeInfoRootPrev(ctx);
  // The input's strings and streams stay encrypted: without its /Encrypt the
  // updated file could not be read at all.
  if (pdfw_is_encrypted(ctx) && ctx->crypt.encryptObject > 0) {
    pdfw_printf(ctx, "/Encrypt %ld %ld R ", static_cast<long long>(ctx->crypt.encryptObject),
                EncryptGeneration(ctx));
  }
  pdfw_printf(ctx, "/Dovazid %ld ", static_cast<long long>(ctx->target.inputSize));
  WriteRawIdentifier(ctx, xrefOffset);
  pdfw_puts(ctx, ">> ");
  pdfw_write_startxref(ctx, xrefOffset, true);
}

void pdfw_write_catalog_edit_xref_trailer(PdfWriter* ctx, std::int64_t catalogOffset,
                                          std::int64_t pagesRootOffset, std::int64_t infoOffset) {
  const std::int64_t xrefOffset = pdfw_tell(ctx);
  pdfw_puts(ctx, "xref\r");
  pdfw_printf(ctx, "0 %ld\r", 1);
  pdfw_write_xref_free_head(ctx);
  if (catalogOffset >= 0 && ctx->target.rootObject > 0) {
    WriteRowWrittenAgain(ctx, ctx->target.rootObject, catalogOffset);
  }
  if (pagesRootOffset >= 0 && ctx->target.pagesRootObject > 0) {
    WriteRowWrittenAgain(ctx, ctx->target.pagesRootObject, pagesRootOffset);
  }
  if (infoOffset >= 0 && ctx->target.parsedInfoObject > 0) {
    WriteRowWrittenAgain(ctx, ctx->target.parsedInfoObject, infoOffset);
  }
  if (ctx->lastObject > 0) {
    pdfw_write_xref_subsection(ctx, ctx->objectBase + 1, ctx->lastObject);
    for (std::int32_t n = 1; n <= ctx->lastObject; ++n) pdfw_write_own_object_row(ctx, n);
  }
  pdfw_puts(ctx, "trailer");
  pdfw_puts(ctx, " <<");
  WriteSizeInfoRootPrev(ctx);
  if (pdfw_is_encrypted(ctx) && ctx->crypt.encryptObject > 0) {
    pdfw_printf(ctx, "/Encrypt %ld %ld R", ctx->crypt.encryptObject, EncryptGeneration(ctx));
  }
  WriteRawIdentifier(ctx, xrefOffset);
  pdfw_puts(ctx, ">> ");
  pdfw_write_startxref(ctx, xrefOffset, true);
}

std::string pdfw_provenance_value(std::int64_t inputSize) {
  char text[32] = {};
  if (pdfw_letter_digits(inputSize, text) == 0) return {};
  return text;
}

// ---- serialising parsed objects --------------------------------------------------------

void pdfw_append_name(std::string_view name, std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  text += '/';
  for (char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= 'a' && byte <= 'z');
    if (plain) {
      text += c;
    } else {
      text += '#';
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
  }
  text += ' ';
}

void pdfw_serialize_object(PdfWriter* ctx, const PdfObject& object, std::string& text, int mode,
                           int lengthIndex) {
  Serialize(ctx, object, text, mode, lengthIndex, 0);
}

}  // namespace tv

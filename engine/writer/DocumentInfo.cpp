/*
 * Writes the document information dictionary and the page transition, and keeps the Info settings
 * on the context. Each text value goes out as hex when it starts with the UTF-16 mark or when
 * strings are encrypted, and as a literal otherwise. Standard fields add their unencrypted values
 * to the context's MD5 digest. The road decides the Info numbering: as its file numbers it, or
 * relative to objectBase. SetEntries collects what the writer itself set and hands it to
 * pdfw_note_info_set for the read-back. Caller values come in through pdfw_set_info, and
 * taken-over entries through pdfw_set_copied_info.
 */
#include "engine/writer/DocumentInfo.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/RekeyedText.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

namespace {

// Indexed by transition style; index 0, no transition, has no name.
constexpr std::array<const char*, 8> kTransitionNames = {nullptr, "Split",    "Blinds",  "Box",
                                                         "Wipe",  "Dissolve", "Glitter", "R"};

bool IsUtf16(const std::string& value) {
  // The first two bytes FE FF mark UTF-16BE text.
  return value.size() >= 2 && static_cast<std::uint8_t>(value[0]) == 0xFE &&
         static_cast<std::uint8_t>(value[1]) == 0xFF;
}

// Whether the Info object is numbered as an update numbers it: with the
// object number of the file (base included).
bool UpdateNumbering(const PdfWriter* ctx) { return pdfw_road(*ctx).InfoNumberedInFile(); }

std::int32_t InfoObjectInFile(const PdfWriter* ctx) {
  // Example: objectBase 100 and infoObject 5 give 105 when numbering is relative. With file
  // numbering, infoObject already holds the file's number.
  return UpdateNumbering(ctx) ? ctx->infoObject : ctx->objectBase + ctx->infoObject;
}

std::vector<std::uint8_t> EncryptForInfo(PdfWriter* ctx, std::string_view text,
                                         StringOwner object) {
  // The output's object number and generation are set to the owner before encrypting, and the
  // encryption also receives them.
  ctx->output->objectNumber = object.number;
  ctx->output->generation = object.generation;
  return pdfw_encrypt_string(ctx,
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                             object.number, object.generation);
}

void PutHex(PdfWriter* ctx, const std::vector<std::uint8_t>& bytes, bool upper) {
  // upper selects the case of the hex digits: UTF-16 values use lower case, all others upper case.
  pdfw_puts(ctx, "<" + pdfw_hex_digits(bytes, upper) + "> ");
}

void PutLiteral(PdfWriter* ctx, std::string_view text) {
  pdfw_put_literal(ctx, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The value and its terminator (two NULs for UTF-16) into the identifier digest.
void Digest(PdfWriter* ctx, const std::string& value) {
  static constexpr std::uint8_t kTerminator[2] = {0, 0};
  Md5Update(ctx->digest, value.data(), value.size());
  Md5Update(ctx->digest, kTerminator, IsUtf16(value) ? 2 : 1);
}

bool HasCopiedEntry(const PdfWriter* ctx, std::string_view key) {
  return std::ranges::any_of(ctx->copiedInfoEntries,
                             [&](const CopiedInfoEntry& entry) { return entry.key == key; });
}

// The object header: an update keeps the number (and generation) its file
// gave the Info object or takes a new one, a new document numbers it as its
// own.
StringOwner BeginInfoObject(PdfWriter* ctx, bool update, std::int32_t generation) {
  if (!update) {
    // For a new document the returned number is kept, and its strings are owned by that number
    // plus objectBase, generation 0.
    ctx->infoObject = pdfw_begin_object(ctx, ctx->infoObject);
    return {ctx->objectBase + ctx->infoObject, 0};
  }
  // An update with a known number writes the object header directly, with the given generation.
  if (ctx->infoObject != 0) {
    pdfw_printf(ctx, "%ld %ld obj ", static_cast<long long>(ctx->infoObject),
                static_cast<long long>(generation));
    return {ctx->infoObject, generation};
  }
  // Without a number, a new one is taken and stored as a file number (base added). It is also
  // recorded as the target's parsed Info object.
  const std::int32_t n = pdfw_begin_object(ctx, 0);
  ctx->infoObject = ctx->objectBase + n;
  ctx->target.parsedInfoObject = ctx->infoObject;
  return {ctx->infoObject, 0};
}

void WriteInfoText(PdfWriter* ctx, std::string_view key, const std::string& value,
                   StringOwner object) {
  // An empty value writes nothing, not even its key.
  if (value.empty()) return;
  pdfw_puts(ctx, key);
  const bool encrypted = pdfw_encrypts_strings(ctx);
  // There are four cases. UTF-16 and encrypted gives lowercase hex of the ciphertext; UTF-16 and
  // plain gives lowercase hex of the raw bytes, digested. Other encrypted text gives uppercase
  // hex; other plain text gives a literal and a blank, digested.
  if (IsUtf16(value)) {
    if (encrypted) {
      PutHex(ctx, EncryptForInfo(ctx, value, object), false);
      return;
    }
    PutHex(ctx, std::vector<std::uint8_t>(value.begin(), value.end()), false);
    Digest(ctx, value);
    return;
  }
  if (encrypted) {
    PutHex(ctx, EncryptForInfo(ctx, value, object), true);
    return;
  }
  PutLiteral(ctx, value);
  pdfw_putc(ctx, ' ');
  Digest(ctx, value);
}

// Returns the date written.
std::string WriteInfoDate(PdfWriter* ctx, const char* text, int which, StringOwner object) {
  // which 0 writes /CreationDate and 1 writes /ModDate; any other value writes nothing and returns
  // empty text. Dates are never digested.
  if (which != 0 && which != 1) return {};
  // A date copied from an input file is outside text: it is escaped like any other.
  std::string date = text != nullptr ? std::string(text) : pdfw_format_date(ctx->clock->Now());
  pdfw_puts(ctx, which == 0 ? "/CreationDate " : "/ModDate ");
  if (pdfw_encrypts_strings(ctx)) {
    PutHex(ctx, EncryptForInfo(ctx, date, object), true);
    return date;
  }
  PutLiteral(ctx, date);
  pdfw_putc(ctx, ' ');
  return date;
}

// The entries the writer sets itself, for the read-back of an Info written
// again; every other entry is to read back as its file's.
class SetEntries {
 public:
  void Add(std::string_view key, std::string value,
           SetInfoEntry::Form form = SetInfoEntry::Form::kString) {
    // A key written again: the reader reads its first value.
    if (std::ranges::find(entries_, key, &SetInfoEntry::key) != entries_.end()) return;
    // Entries keep the order in which they were first added.
    entries_.push_back({std::string(key), std::move(value), form});
  }
  std::vector<SetInfoEntry> Take() && { return std::move(entries_); }

 private:
  std::vector<SetInfoEntry> entries_;
};

// A text field, written when it holds a text. One the caller set is the
// writer's, left out when empty (unless the file's own entry is kept); an
// update took any other over from its file's Info.
void WriteTextField(PdfWriter* ctx, std::string_view key, WriterInfoText slot,
                    StringOwner object, SetEntries& set) {
  // The value is written whatever its origin; only slots the caller set are recorded for the
  // read-back.
  const std::string& text = ctx->info[slot];
  WriteInfoText(ctx, key, text, object);
  const std::string_view name = key.substr(1, key.size() - 2);  // "/Title " -> "Title"
  if (!ctx->infoSetByCaller[slot]) return;
  if (!text.empty()) {
    set.Add(name, text);
  } else if (!HasCopiedEntry(ctx, name)) {
    set.Add(name, {}, SetInfoEntry::Form::kAbsent);
  }
}

void WriteInfoBody(PdfWriter* ctx, bool dates, StringOwner object) {
  SetEntries set;
  pdfw_puts(ctx, " <<");
  WriteTextField(ctx, "/Title ", kInfoTitle, object, set);
  WriteTextField(ctx, "/Author ", kInfoAuthor, object, set);
  WriteTextField(ctx, "/Subject ", kInfoSubject, object, set);
  WriteTextField(ctx, "/Keywords ", kInfoKeywords, object, set);
  WriteTextField(ctx, "/Creator ", kInfoCreator, object, set);
  // A producer or creation date taken over as it was (no text) stands for
  // the writer's own.
  const std::string& producer = ctx->info[kInfoProducer];
  // The producer is written when set, or when no copied Producer exists, in which case
  // kDefaultProducer stands in. It is recorded when the default was written or the caller set it.
  if (!producer.empty() || !HasCopiedEntry(ctx, "Producer")) {
    std::string written = producer.empty() ? std::string(kDefaultProducer) : producer;
    WriteInfoText(ctx, "/Producer ", written, object);
    if (producer.empty() || ctx->infoSetByCaller[kInfoProducer]) {
      set.Add("Producer", std::move(written));
    }
  }
  // In custom entries, Trapped is written as a name and every other key as a string. Each entry
  // ends with a CR and adds its value to the digest.
  for (const InfoEntry& entry : ctx->infoEntries) {
    set.Add(entry.key, entry.value,
            entry.key == "Trapped" ? SetInfoEntry::Form::kName : SetInfoEntry::Form::kString);
    pdfw_putc(ctx, '/');
    pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(entry.key.data()), entry.key.size());
    pdfw_putc(ctx, ' ');
    if (entry.key != "Trapped") {
      // Encrypted like the standard entries: a reader decrypts every string.
      if (pdfw_encrypts_strings(ctx)) {
        PutHex(ctx, EncryptForInfo(ctx, entry.value, object), true);
      } else {
        PutLiteral(ctx, entry.value);
      }
    } else {
      pdfw_putc(ctx, '/');
      pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(entry.value.data()),
                    entry.value.size());
    }
    pdfw_putc(ctx, '\r');
    Digest(ctx, entry.value);
  }
  // Copied entries are written as they were taken over: keyText when present, else the key as a
  // name, then their stored text verbatim. They are neither encrypted nor digested here.
  for (const CopiedInfoEntry& entry : ctx->copiedInfoEntries) {
    pdfw_putc(ctx, '/');
    if (entry.keyText.empty()) {
      pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(entry.key.data()), entry.key.size());
    } else {
      pdfw_puts(ctx, entry.keyText);
    }
    pdfw_putc(ctx, ' ');
    pdfw_puts(ctx, entry.text);
  }
  // The road decides the dates for pdfw_write_info, while an update's Info always has them.
  // ModDate is always the present time.
  if (dates) {
    const std::string& created = ctx->info[kInfoCreationDate];
    if (!created.empty() || !HasCopiedEntry(ctx, "CreationDate")) {
      std::string date = WriteInfoDate(ctx, created.empty() ? nullptr : created.c_str(), 0, object);
      // A creation date that came from the clock, or that the caller set, is recorded.
      if (created.empty() || ctx->infoSetByCaller[kInfoCreationDate]) {
        set.Add("CreationDate", std::move(date));
      }
    }
    set.Add("ModDate", WriteInfoDate(ctx, nullptr, 1, object));
  }
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  // The recorded set is handed over only after the dictionary has closed.
  pdfw_note_info_set(ctx, std::move(set).Take());
}

}  // namespace

std::string pdfw_format_date(const platform::LocalTime& time) {
  // Example: an offset of -330 minutes gives the sign '-', then 05'30'. An offset of 0 gives
  // +00'00'.
  const int offset = time.utcOffsetMinutes;
  const int magnitude = std::abs(offset);
  char text[48];
  const FormatArg args[] = {FormatArg(time.year),
                            FormatArg(time.month),
                            FormatArg(time.day),
                            FormatArg(time.hour),
                            FormatArg(time.minute),
                            FormatArg(time.second),
                            FormatArg(offset < 0 ? '-' : '+'),
                            FormatArg(magnitude / 60),
                            FormatArg(magnitude % 60)};
  const std::size_t length =
      pdfw_vformat(nullptr, text, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", args);
  return std::string(text, length);
}

void pdfw_write_info(PdfWriter* ctx, std::int32_t generation) {
  // Both the numbering and the dating follow the context's road.
  const StringOwner object = BeginInfoObject(ctx, UpdateNumbering(ctx), generation);
  WriteInfoBody(ctx, pdfw_road(*ctx).InfoDated(), object);
}

void pdfw_write_update_info(PdfWriter* ctx) {
  // File numbering with generation 0 and dates written, whatever the road.
  WriteInfoBody(ctx, true, BeginInfoObject(ctx, true, 0));
}

void pdfw_write_info_text(PdfWriter* ctx, std::string_view key, const std::string& value) {
  // Strings are owned by the Info number in file terms, generation 0.
  WriteInfoText(ctx, key, value, {InfoObjectInFile(ctx), 0});
}

void pdfw_write_info_date(PdfWriter* ctx, const char* text, int which) {
  WriteInfoDate(ctx, text, which, {InfoObjectInFile(ctx), 0});
}

void pdfw_set_info(PdfWriter* ctx, WriterInfoText slot, std::string bytes) {
  // at() throws std::out_of_range for a slot outside the table, before anything changes.
  ctx->info.at(slot) = std::move(bytes);
  ctx->infoSetByCaller.at(slot) = true;
}

bool pdfw_info_has_own_entry(const PdfWriter* ctx, std::string_view key) {
  // The date of writing stands for any other; the Trapped field is never
  // written.
  if (key == "ModDate") return true;
  if (key == "Trapped") return false;
  // For a standard string key, the result is true when its slot holds text; any other key gives
  // false.
  for (const auto& [name, slot] : kInfoStringEntries) {
    if (key == name) return !ctx->info[slot].empty();
  }
  return false;
}

void pdfw_set_copied_info(PdfWriter* ctx, std::vector<CopiedInfoEntry> entries) {
  ctx->copiedInfoEntries = std::move(entries);
}

void pdfw_reset_info(PdfWriter* ctx) {
  // Reset also clears the caller marks and the Info number; free empties only the texts and lists.
  for (std::string& text : ctx->info) text.clear();
  ctx->infoSetByCaller.fill(false);
  ctx->infoEntries.clear();
  ctx->copiedInfoEntries.clear();
  ctx->infoObject = 0;
}

void pdfw_free_info(PdfWriter* ctx) {
  for (std::string& text : ctx->info) text = {};
  ctx->infoEntries = {};
  ctx->copiedInfoEntries = {};
}

void pdfw_reset_transition(PdfWriter* ctx) {
  ctx->transitionStyle = kTransitionNone;
  ctx->transitionDuration = 0;
}

void pdfw_set_duration(PdfWriter* ctx, float seconds) {
  // The call is ignored when ctx is not a context.
  if (!pdfw_is_context(ctx)) return;
  ctx->transitionDuration = seconds;
}

void pdfw_write_transition(PdfWriter* ctx, std::string& pageText) {
  const std::int32_t style = ctx->transitionStyle;
  // Nothing is written for no transition or for a style past kTransitionReplace. Example: style 2
  // appends "/Trans <</S/Blinds>> ".
  if (style <= kTransitionNone || style > kTransitionReplace) return;
  pageText += "/Trans";
  pageText += " <<";
  pageText += "/S/";
  pageText += kTransitionNames[static_cast<std::size_t>(style)];
  pageText += ">> ";
}

}  // namespace tv

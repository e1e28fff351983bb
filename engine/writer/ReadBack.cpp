#include "engine/writer/ReadBack.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/ObjectLexer.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

std::function<void(std::int32_t, std::string&)>& EditHook() {
  static std::function<void(std::int32_t, std::string&)> hook;
  return hook;
}

// Only the updates write objects again from input objects.
bool Notes(const PdfWriter* ctx) { return ctx->parsedState != nullptr || ctx->rawRoad != nullptr; }

// The open page's streams, as this write of it places them around what it
// started from: those tagged with a layer before, the others after.
void AddPageStreams(const PdfWriter* ctx, ReadBackLog::Written& row) {
  for (std::size_t i = 0; i < ctx->contentStreams.size(); ++i) {
    const bool tagged = i < ctx->contentLayers.size() && ctx->contentLayers[i] != 0;
    (tagged ? row.streamsBefore : row.streamsAfter)
        .push_back(ctx->objectBase + ctx->contentStreams[i]);
  }
}

void Note(PdfWriter* ctx, std::int32_t number, RewrittenKind kind, std::int64_t offset,
          std::size_t length, RewriteNote note) {
  ReadBackLog& log = ctx->readBack;
  ReadBackLog::WrittenPage* page = nullptr;
  if (kind == RewrittenKind::kPage) {
    page = &log.pages[number];
    // A page written again without knowing its place (moved under a new
    // leaf) is the page it was before.
    if (note.page > 0) page->place = note.page;
    note.page = page->place;
  }
  const std::int32_t input = note.inputNumber > 0 ? note.inputNumber : number;
  if (note.inputNumber > 0) log.copies[number] = input;
  ReadBackLog::Written row{number,    input,     offset,     length,
                           kind,      note.page, note.count, std::move(note.input)};
  if (page != nullptr && page->lastWrite > 0) {
    ReadBackLog::PageWrite& last = log.pageWrites[page->lastWrite - 1];
    row.earlierOffset = std::exchange(last.offset, offset);
    row.earlierLength = std::exchange(last.length, length);
  } else if (page != nullptr) {
    log.pageWrites.push_back({offset, length});
    page->lastWrite = static_cast<std::uint32_t>(log.pageWrites.size());
  }
  if (note.stamped) {
    AddPageStreams(ctx, row);
    row.stampResources = std::move(log.openPageResources);
    log.openPageResources.clear();
  }
  log.pending.push_back(std::move(row));
}

// The bytes written at `offset` (as the output counts) on, `length` of
// them, read from the file into `bytes`; false when they cannot all be
// read.
bool ReadWritten(PdfWriter* ctx, std::int64_t offset, std::size_t length,
                 std::vector<std::uint8_t>& bytes) {
  bytes.resize(length);
  if (ctx->parsedState && ctx->parsedState->inputFile) {
    const ParsedUpdateState& state = *ctx->parsedState;
    return state.inputFile->ReadAtPastWindows(offset + state.headerOffset, bytes.data(), length) ==
           length;
  }
  if (ctx->rawRoad && ctx->rawRoad->outputLock) {
    platform::OwnedFile& reader = ctx->readBack.rawReader;
    if (reader == nullptr) reader = ctx->rawRoad->outputLock->Stream("rb");
    return reader != nullptr && fseeko(reader.get(), offset, SEEK_SET) == 0 &&
           std::fread(bytes.data(), 1, length, reader.get()) == length;
  }
  return false;
}

// An object read back: its value and the generation its header gives.
struct ReadObject {
  PdfObject value;
  std::int32_t generation = 0;
};

// The object the bytes hold, as the reader's parser reads it under the
// file's decryption for its number and generation (a stream's data as
// well: the bytes must outlive it); nothing when they do not hold object
// `number` whole.
std::optional<ReadObject> ParseWritten(const CrossRefTable& table,
                                       std::span<const std::uint8_t> bytes, std::int32_t number) {
  auto lexer = std::make_unique<ObjectLexer>(
      nullptr,
      MakeStream<MemoryDataStream>(bytes.data(), 0, static_cast<std::int64_t>(bytes.size()),
                                   PdfObject::MakeNull()));
  ObjectParser parser(nullptr, std::move(lexer), true);
  const PdfObject head = parser.GetObject(true);
  const PdfObject generation = parser.GetObject(true);
  const PdfObject keyword = parser.GetObject(true);
  if (!head.IsInt() || head.GetInt() != number || !generation.IsInt() ||
      !keyword.IsCommand("obj")) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 32> key{};
  std::int32_t keyLength = 0;
  const bool decrypt = table.IsEncrypted() && table.GetFileKey(key.data(), keyLength);
  parser.SetStringAlgorithm(table.StringEncryptionAlgorithm());
  PdfObject object =
      parser.GetObject(false, decrypt ? key.data() : nullptr, table.EncryptionAlgorithm(),
                       keyLength, number, generation.GetInt(), 0);
  if (parser.ReachedEndInsideObject() || object.IsError() || object.IsEof() || object.IsCommand()) {
    return std::nullopt;
  }
  return ReadObject{std::move(object), generation.GetInt()};
}

// The generation an object written again must read back with: the input's
// under its own number; 0 under a number of the update's own (a copy, a
// stream an input object held directly).
std::int32_t WrittenGeneration(const CrossRefTable& table, const ReadBackLog::Written& row) {
  const bool own = row.number != row.inputNumber || row.kind == RewrittenKind::kDirectStream;
  return own ? 0 : InputGeneration(table, row.number);
}

RewriteCheckFiles CheckFiles(PdfWriter* ctx, const PdfDocument& document) {
  const CrossRefTable& table = *document.Table();
  RewriteCheckFiles files;
  files.inputHolds = [&table](std::int32_t number, std::int32_t generation) {
    const CrossRefEntry entry = table.Entry(number);
    return (entry.kind == kEntryInFile && entry.generation == generation) ||
           (entry.kind == kEntryInObjectStream && generation == 0);
  };
  // The update's own numbers: those it wrote, and those it gave objects
  // it writes at its end (the stamp's fonts, say).
  files.updateWrote = [ctx](std::int32_t number) {
    const std::int64_t own = static_cast<std::int64_t>(number) - ctx->objectBase;
    return own > 0 && own <= ctx->lastObject;
  };
  files.resolveInput = [&table](const PdfObject& reference) {
    return table.Fetch(reference.GetRefNum(), reference.GetRefGen(), 0);
  };
  files.inputStream = [&document](const PdfObject& reference) {
    return document.ReadsAsStream(reference.GetRefNum(), reference.GetRefGen());
  };
  files.inputNodes = [ctx, &table](const PdfDict& page) -> const NodeGeometry& {
    return ctx->readBack.inheritance.Of(table, page).geometry;
  };
  files.copyOf = [ctx](std::int32_t copy, std::int32_t source) {
    const auto found = ctx->readBack.copies.find(copy);
    return found != ctx->readBack.copies.end() && found->second == source;
  };
  files.directStreamOf = [ctx](std::int32_t copy) {
    const auto found = ctx->readBack.directStreams.find(copy);
    return found != ctx->readBack.directStreams.end() ? found->second : PdfObject();
  };
  files.expectIn = [ctx](std::int32_t number, std::string_view category, std::string_view name,
                         const PdfObject& value) {
    ReadBackLog& log = ctx->readBack;
    std::string key = std::to_string(number) + '/' + std::string(category) + '/' +
                      std::string(name) + '/' + std::to_string(value.IsRef() ? value.GetRefNum() : -1);
    if (!log.expected.insert(std::move(key)).second) return;
    log.expectations.push_back({number, std::string(category), std::string(name), value});
  };
  return files;
}

// The resources a page's stamp names, read from their text (most pages
// name the same: read once).
const PdfDict* StampResources(ReadBackLog& log, const std::string& text) {
  if (text.empty()) return nullptr;
  if (text != log.stampResourcesText || !log.stampResourcesRead.IsDict()) {
    const PdfTextReading reading = PdfTextReading::OfValue(text);
    log.stampResourcesRead = reading.Empty() ? PdfObject() : reading[reading.Root()].object;
    log.stampResourcesText = text;
  }
  return log.stampResourcesRead.IsDict() ? log.stampResourcesRead.GetDict() : nullptr;
}

RewriteRules Rules(PdfWriter* ctx, const PdfDocument& document, const ReadBackLog::Written& row) {
  RewriteRules rules;
  rules.kind = row.kind;
  if (row.kind == RewrittenKind::kPage) {
    rules.streamsBefore = row.streamsBefore;
    rules.streamsAfter = row.streamsAfter;
    const PdfCatalog* catalog = document.Catalog();
    if (catalog != nullptr && row.page >= 1 && row.page <= catalog->PageCount()) {
      rules.page = &catalog->PageAt(row.page)->Attributes();
    }
  }
  rules.count = row.count;
  rules.generation = WrittenGeneration(*document.Table(), row);
  rules.stampResources = StampResources(ctx->readBack, row.stampResources);
  if (row.kind == RewrittenKind::kInfo) rules.infoSet = ctx->readBack.infoSet;
  return rules;
}

// What this update's earlier write of a page gave its /Contents, read back
// from where that write went: the array it holds, or none where it holds
// another value (which can only be the input's, kept as it was named);
// nothing when that write cannot be read again.
std::optional<PdfObject> EarlierContents(PdfWriter* ctx, const CrossRefTable& table,
                                         const ReadBackLog::Written& row) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWritten(ctx, row.earlierOffset, row.earlierLength, bytes)) return std::nullopt;
  const std::optional<ReadObject> earlier = ParseWritten(table, bytes, row.number);
  if (!earlier) return std::nullopt;
  // An array that held was one of references (to streams): it outlives
  // the bytes.
  const PdfObject* contents =
      earlier->value.IsDict() ? earlier->value.GetDict()->Find("Contents") : nullptr;
  return contents != nullptr && contents->IsArray() ? *contents : PdfObject();
}

bool Fail(PdfWriter* ctx, const ReadBackLog::Written& row, std::string_view why);

// Bytes of output read back in one read at most; objects spread wider (big
// streams written between them) are read one by one.
constexpr std::size_t kReadTogetherBytes = std::size_t{1} << 20;

// Whether the output went on far enough since the first object waiting.
bool BatchDue(const PdfWriter* ctx) {
  const std::vector<ReadBackLog::Written>& pending = ctx->readBack.pending;
  return !pending.empty() &&
         pdfw_tell(ctx) - pending.front().offset >= static_cast<std::int64_t>(kReadBackBatchBytes);
}

bool CheckPending(PdfWriter* ctx, const PdfDocument& document,
                  const std::vector<ReadBackLog::Written>& pending) {
  if (ctx->output == nullptr || ctx->output->writeFailed) return false;
  const CrossRefTable* table = document.Table();
  if (table == nullptr) return Fail(ctx, pending.front(), "the input cannot be read");
  pdfw_flush(ctx);
  const RewriteCheckFiles files = CheckFiles(ctx, document);
  // The objects follow one another in the output, with the streams
  // written between them: read in one go while that is not much more.
  std::int64_t first = pending.front().offset;
  std::int64_t end = first;
  for (const ReadBackLog::Written& row : pending) {
    first = std::min(first, row.offset);
    end = std::max(end, row.offset + static_cast<std::int64_t>(row.length));
  }
  const bool together = end - first <= static_cast<std::int64_t>(kReadTogetherBytes);
  std::vector<std::uint8_t>& bytes = ctx->readBack.bytes;
  if (together && !ReadWritten(ctx, first, static_cast<std::size_t>(end - first), bytes)) {
    return Fail(ctx, pending.front(), "its bytes cannot be read");
  }
  for (const ReadBackLog::Written& row : pending) {
    if (!together && !ReadWritten(ctx, row.offset, row.length, bytes)) {
      return Fail(ctx, row, "its bytes cannot be read");
    }
    const std::int64_t from = together ? row.offset - first : 0;
    const std::optional<ReadObject> written = ParseWritten(
        *table, std::span(bytes).subspan(static_cast<std::size_t>(from), row.length), row.number);
    if (!written) return Fail(ctx, row, "the reader does not read it whole");
    const PdfObject input =
        row.input.IsNone()
            ? table->Fetch(row.inputNumber, InputGeneration(*table, row.inputNumber), 0)
            : row.input;
    RewriteRules rules = Rules(ctx, document, row);
    // A page this update wrote before (read back before it) holds what
    // that write gave its /Contents.
    std::optional<PdfObject> earlier;
    if (row.earlierLength > 0) {
      earlier = EarlierContents(ctx, *table, row);
      if (!earlier) return Fail(ctx, row, "its earlier write cannot be read again");
      rules.contentsBefore = &*earlier;
    }
    if (const std::optional<std::string> difference =
            pdfw_rewrite_difference(rules, files, input, written->value, written->generation)) {
      return Fail(ctx, row, *difference);
    }
    if (row.kind == RewrittenKind::kResources || row.kind == RewrittenKind::kResourceEntries) {
      ctx->readBack.latest[row.number] = written->value;
    }
  }
  return true;
}

// Each resource of a stamp that a page names through another object, looked
// for in that object as the update leaves it (or as the input has it, where
// the update did not write it again).
bool CheckExpectations(PdfWriter* ctx, const PdfDocument& document) {
  ReadBackLog& log = ctx->readBack;
  if (log.expectations.empty()) return true;
  const CrossRefTable* table = document.Table();
  const RewriteCheckFiles files = CheckFiles(ctx, document);
  // An object names the next: a resources dictionary its font dictionary,
  // say. A chain longer than that leads nowhere a reader would look.
  constexpr std::size_t kLongestChain = 8;
  std::size_t checked = 0;
  for (std::size_t hops = 0; checked < log.expectations.size(); ++hops) {
    const std::size_t end = log.expectations.size();
    for (; checked < end; ++checked) {
      const ReadBackLog::Expectation expectation = log.expectations[checked];
      const auto latest = log.latest.find(expectation.number);
      const PdfObject holder =
          latest != log.latest.end()
              ? latest->second
              : table->Fetch(expectation.number, InputGeneration(*table, expectation.number), 0);
      const std::optional<std::string> difference =
          hops >= kLongestChain ? std::optional<std::string>("its resources lead on and on")
                                : pdfw_stamp_resource_difference(files, holder, expectation.category,
                                                                 expectation.name, expectation.value);
      if (difference) {
        const std::string message = "object " + std::to_string(expectation.number) +
                                    " as the update leaves it does not hold a page's stamp: " +
                                    *difference;
        pdfw_report(ctx, kWriterErrIO, message.c_str(), expectation.number);
        if (ctx->output) ctx->output->writeFailed = true;
        return false;
      }
    }
  }
  log.expectations.clear();
  log.expected.clear();
  return true;
}

// Reads back every object noted since the last read-back.
bool ReadBackPending(PdfWriter* ctx, const PdfDocument& document) {
  ReadBackLog& log = ctx->readBack;
  if (log.pending.empty()) return true;
  // Taken whole, and its room given back for the next notes.
  std::vector<ReadBackLog::Written> pending = std::move(log.pending);
  log.pending.clear();
  const bool held = CheckPending(ctx, document, pending);
  pending.clear();
  log.pending = std::move(pending);
  return held;
}

bool Fail(PdfWriter* ctx, const ReadBackLog::Written& row, std::string_view why) {
  const std::string message =
      "object " + std::to_string(row.number) +
      " written again does not read back as the input's: " + std::string(why);
  pdfw_report(ctx, kWriterErrIO, message.c_str(), row.number);
  if (ctx->output) ctx->output->writeFailed = true;
  return false;
}

// Bytes the output went on since `start`.
std::size_t WrittenSince(const PdfWriter* ctx, std::int64_t start) {
  return static_cast<std::size_t>(std::max<std::int64_t>(pdfw_tell(ctx) - start, 0));
}

// While a test's edit is set, what a door writes stays in the output's
// buffer (nothing is flushed) until the object is whole, and is edited
// then. A door inside another edits its own object within the outer one's.
HeldForEdit HoldForEdit(PdfWriter* ctx) {
  if (!Notes(ctx) || !EditHook()) return {};
  const bool holds = !ctx->output->heldForEdit;
  ctx->output->heldForEdit = true;
  return {true, holds};
}

void ReleaseForEdit(PdfWriter* ctx, HeldForEdit& held) {
  if (held.holds) ctx->output->heldForEdit = false;
  held = {};
}

// Runs the test's edit on the object written from `start` on, which the
// buffer still holds, and writes what it makes of it in its place.
void EditHeld(PdfWriter* ctx, std::int32_t number, std::int64_t start, HeldForEdit& held) {
  OutputBuffer& output = *ctx->output;
  const std::int64_t from = start - output.flushed;
  if (held.edits && !output.writeFailed && from >= 0 &&
      static_cast<std::size_t>(from) <= output.used) {
    const auto begin = output.storage.begin() + static_cast<std::ptrdiff_t>(from);
    std::string text(begin, output.storage.begin() + static_cast<std::ptrdiff_t>(output.used));
    output.used = static_cast<std::size_t>(from);
    EditHook()(number, text);
    pdfw_puts(ctx, text);
  }
  ReleaseForEdit(ctx, held);
}

// Closes a door opened at `start`: the test's edit run on the object, and
// the object noted for the read-back. Returns where it began.
std::int64_t CloseDoor(PdfWriter* ctx, std::int32_t number, RewrittenKind kind,
                       std::int64_t start, HeldForEdit& held, RewriteNote note) {
  EditHeld(ctx, number, start, held);
  if (Notes(ctx)) Note(ctx, number, kind, start, WrittenSince(ctx, start), std::move(note));
  return start;
}

}  // namespace

std::int64_t pdfw_write_again(PdfWriter* ctx, std::int32_t number, RewrittenKind kind,
                              std::string text, RewriteNote note, RewrittenRow row) {
  WritingAgain door(ctx, number, kind, std::move(note), row);
  pdfw_puts(ctx, text);
  return door.Written();
}

WritingAgain::WritingAgain(PdfWriter* ctx, std::int32_t number, RewrittenKind kind,
                           RewriteNote note, RewrittenRow row)
    : ctx_(ctx),
      number_(number),
      kind_(kind),
      note_(std::move(note)),
      generation_(pdfw_input_generation(ctx, number)),
      start_(pdfw_tell(ctx)),
      held_(HoldForEdit(ctx)) {
  // The section and the trailer name the object as the door writes it.
  if (row == RewrittenRow::kListed) {
    pdfw_set_parsed_object(ctx, number, start_, generation_, kParsedRewritten);
  } else {
    pdfw_set_parsed_generation(ctx, number, generation_);
  }
}

WritingAgain::~WritingAgain() { ReleaseForEdit(ctx_, held_); }

std::int64_t WritingAgain::Written() {
  if (Notes(ctx_)) ctx_->readBack.writtenAt[number_] = start_;
  return CloseDoor(ctx_, number_, kind_, start_, held_, std::move(note_));
}

void pdfw_write_copy(PdfWriter* ctx, std::int32_t own, std::int32_t inputNumber,
                     RewrittenKind kind, std::string_view body) {
  const std::int32_t number = ctx->objectBase + own;
  const std::int64_t start = pdfw_tell(ctx);
  HeldForEdit held = HoldForEdit(ctx);
  pdfw_begin_object(ctx, own);
  pdfw_puts(ctx, body);
  pdfw_puts(ctx, " endobj ");
  CloseDoor(ctx, number, kind, start, held, {.inputNumber = inputNumber});
}

std::int32_t pdfw_write_direct_stream(PdfWriter* ctx, const PdfObject& stream) {
  DataStream& data = *stream.GetStream();
  const PdfDict* dict = data.GetStreamDict();
  const std::int32_t own = pdfw_alloc_object(ctx);
  const std::int32_t number = ctx->objectBase + own;
  std::vector<std::uint8_t> body = pdfw_encoded_stream_bytes(data);
  std::string text;
  {
    // Its strings and data are its own object's now.
    const ObjectKey key(ctx, number, 0);
    pdfw_encrypt_stream_body(ctx, dict, body, number);
    text += "<< ";
    for (std::int32_t i = 0; dict != nullptr && i < dict->Count(); ++i) {
      if (dict->GetKey(i) == "Length") continue;
      AppendKey(dict->GetKey(i), text);
      AppendValue(ctx, dict->ValueAt(i), text);
    }
    text += "/Length " + std::to_string(body.size()) + " >> stream\r\n";
  }
  const std::int64_t start = pdfw_tell(ctx);
  HeldForEdit held = HoldForEdit(ctx);
  pdfw_begin_object(ctx, own);
  pdfw_puts(ctx, text);
  pdfw_write(ctx, body.data(), body.size());
  pdfw_puts(ctx, "\rendstream endobj ");
  if (Notes(ctx)) ctx->readBack.directStreams[number] = stream;
  CloseDoor(ctx, number, RewrittenKind::kDirectStream, start, held, {.input = stream});
  return number;
}

void pdfw_note_info_set(PdfWriter* ctx, std::vector<SetInfoEntry> entries) {
  if (Notes(ctx)) ctx->readBack.infoSet = std::move(entries);
}

void pdfw_note_drawn_resources(PdfWriter* ctx, std::string resources) {
  if (Notes(ctx)) ctx->readBack.openPageResources = std::move(resources);
}


bool pdfw_read_back(PdfWriter* ctx, const PdfDocument& document) {
  return ReadBackPending(ctx, document) && CheckExpectations(ctx, document);
}

bool pdfw_read_back_page(PdfWriter* ctx, const PdfDocument& document) {
  return !BatchDue(ctx) || ReadBackPending(ctx, document);
}

bool pdfw_raw_read_back(PdfWriter* ctx) {
  // Every raw update that opened a file holds its reader's document (its
  // open fails without one); a context put together without opening one
  // has nothing to hold its objects against.
  if (!ctx->rawRoad || !ctx->rawRoad->document) {
    ctx->readBack.pending.clear();
    return true;
  }
  return pdfw_read_back(ctx, *ctx->rawRoad->document);
}

bool pdfw_raw_read_back_page(PdfWriter* ctx) {
  if (!BatchDue(ctx)) return true;
  if (!ctx->rawRoad || !ctx->rawRoad->document) {
    ctx->readBack.pending.clear();
    return true;
  }
  return ReadBackPending(ctx, *ctx->rawRoad->document);
}

void SetRewriteEditHookForTesting(
    std::function<void(std::int32_t number, std::string& text)> hook) {
  EditHook() = std::move(hook);
}

}  // namespace tv

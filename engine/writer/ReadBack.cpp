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
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/RawUpdateState.h"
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
  // A page written again without knowing its place (moved under a new
  // leaf) is the page it was before.
  if (kind == RewrittenKind::kPage && note.page > 0) ctx->readBack.pageOf[number] = note.page;
  if (kind == RewrittenKind::kPage && note.page == 0) {
    const auto known = ctx->readBack.pageOf.find(number);
    if (known != ctx->readBack.pageOf.end()) note.page = known->second;
  }
  const std::int32_t input = note.inputNumber > 0 ? note.inputNumber : number;
  ReadBackLog& log = ctx->readBack;
  if (note.inputNumber > 0) log.copies[number] = input;
  ReadBackLog::Written row{number, input,     offset,     length,
                           kind,   note.page, note.count, std::move(note.input)};
  if (note.stamped) AddPageStreams(ctx, row);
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

// The object the bytes hold, as the reader's parser reads it under the
// file's decryption for its number and generation; nothing when they do
// not hold object `number` whole.
std::optional<PdfObject> ParseWritten(const CrossRefTable& table,
                                      std::span<const std::uint8_t> bytes, std::int32_t number) {
  auto lexer = std::make_unique<ObjectLexer>(
      nullptr,
      MakeStream<MemoryDataStream>(bytes.data(), 0, static_cast<std::int64_t>(bytes.size()),
                                   PdfObject::MakeNull()));
  ObjectParser parser(nullptr, std::move(lexer), false);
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
  return object;
}

// The generation the input's table gives a number (0 in an object stream).
std::int32_t InputGeneration(const CrossRefTable& table, std::int32_t number) {
  const CrossRefEntry entry = table.Entry(number);
  return entry.kind == kEntryInFile ? entry.generation : 0;
}

RewriteCheckFiles CheckFiles(const PdfWriter* ctx, const CrossRefTable& table) {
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
  files.inputStream = [&table](const PdfObject& reference) {
    return table.Fetch(reference.GetRefNum(), reference.GetRefGen(), 0).IsStream();
  };
  files.copyOf = [ctx](std::int32_t copy, std::int32_t source) {
    const auto found = ctx->readBack.copies.find(copy);
    return found != ctx->readBack.copies.end() && found->second == source;
  };
  return files;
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
  if (row.kind == RewrittenKind::kInfo) {
    rules.ownInfoEntry = [ctx](std::string_view key) { return pdfw_info_has_own_entry(ctx, key); };
  }
  return rules;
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
  const RewriteCheckFiles files = CheckFiles(ctx, *table);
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
    const std::optional<PdfObject> written = ParseWritten(
        *table, std::span(bytes).subspan(static_cast<std::size_t>(from), row.length), row.number);
    if (!written) return Fail(ctx, row, "the reader does not read it whole");
    const PdfObject input =
        row.input.IsNone()
            ? table->Fetch(row.inputNumber, InputGeneration(*table, row.inputNumber), 0)
            : row.input;
    if (const std::optional<std::string> difference =
            pdfw_rewrite_difference(Rules(ctx, document, row), files, input, *written)) {
      return Fail(ctx, row, *difference);
    }
  }
  return true;
}

bool Fail(PdfWriter* ctx, const ReadBackLog::Written& row, std::string_view why) {
  const std::string message =
      "object " + std::to_string(row.number) +
      " written again does not read back as the input's: " + std::string(why);
  pdfw_report(ctx, kWriterErrIO, message.c_str(), row.number);
  if (ctx->output) ctx->output->writeFailed = true;
  return false;
}

}  // namespace

void pdfw_note_rewrite(PdfWriter* ctx, std::int32_t number, RewrittenKind kind, std::string& text,
                       RewriteNote note) {
  if (!Notes(ctx)) return;
  if (EditHook()) EditHook()(number, text);
  Note(ctx, number, kind, pdfw_tell(ctx), text.size(), std::move(note));
}

void pdfw_note_rewritten_span(PdfWriter* ctx, std::int32_t number, RewrittenKind kind,
                              std::int64_t start, RewriteNote note) {
  if (!Notes(ctx)) return;
  const std::int64_t end = pdfw_tell(ctx);
  if (end > start) {
    Note(ctx, number, kind, start, static_cast<std::size_t>(end - start), std::move(note));
  }
}

bool pdfw_read_back(PdfWriter* ctx, const PdfDocument& document) {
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

bool pdfw_read_back_page(PdfWriter* ctx, const PdfDocument& document) {
  return !BatchDue(ctx) || pdfw_read_back(ctx, document);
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

bool pdfw_raw_read_back_page(PdfWriter* ctx) { return !BatchDue(ctx) || pdfw_raw_read_back(ctx); }

void SetRewriteEditHookForTesting(
    std::function<void(std::int32_t number, std::string& text)> hook) {
  EditHook() = std::move(hook);
}

}  // namespace tv

// The writer context's fields, which only the writer's own units read and
// write: callers hold a PdfWriter* and go through the functions of
// PdfWriter.h and the other headers of the writer. Each road keeps what
// only it uses in its own state (ParsedUpdate.h, RawUpdateState.h,
// NewDocumentState.h); what is here serves every road.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/reader/streams/CipherPrimitives.h"
#include "engine/writer/NewDocumentState.h"
#include "engine/writer/ObjectOffsetTable.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/ReadBackLog.h"
#include "engine/writer/UpdateTarget.h"
#include "engine/writer/WriterContentState.h"
#include "engine/writer/WriterFontHooks.h"
#include "engine/writer/WriterImageHooks.h"
#include "engine/writer/WriterStampRecord.h"
#include "platform/Clock.h"
#include "platform/Entropy.h"
#include "platform/Files.h"

namespace tv {

struct OutputBuffer;
class PdfObject;
struct ParsedUpdateState;
struct RawUpdateRoad;
class WriterRoad;

// The state of the update of a parsed document (engine/writer/ParsedUpdate.h),
// which only the update knows.
struct ParsedUpdateStateDeleter {
  void operator()(ParsedUpdateState* state) const;
};
// The same for the state of a raw update (engine/writer/RawUpdateState.h).
struct RawUpdateRoadDeleter {
  void operator()(RawUpdateRoad* state) const;
};

struct PdfWriter {
  std::uint32_t magic = kWriterMagic;
  std::int32_t version = 14;

  std::array<std::int32_t, 4> scopes{kScopeObject, 0, 0, 0};
  std::int32_t scopeDepth = 0;

  std::array<std::string, kInfoTextCount> info;
  // Which of them the caller set (pdfw_set_info), rather than an update
  // taking them over from its file's Info.
  std::array<bool, kInfoTextCount> infoSetByCaller{};

  // Output: file is where it goes, the file opened by path (owned) or
  // standard output for the path "-" (never closed).
  platform::OwnedFile ownedFile;
  std::FILE* file = nullptr;
  std::string path;
  bool hasPath = false;
  std::unique_ptr<OutputBuffer> output;
  std::uint32_t outputMode = 1;
  WriterWriteCallback write = nullptr;
  WriterReadCallback read = nullptr;
  WriterSeekCallback seek = nullptr;
  WriterTellCallback tell = nullptr;
  std::int32_t floatDigits = 4;

  // Memory and error callbacks and the creator's value.
  WriterErrorCallback error = nullptr;
  WriterAllocCallback alloc = nullptr;
  WriterFreeCallback free = nullptr;
  std::intptr_t opaque = 0;

  // The catalog and Info dictionary the trailer names (context-local; an
  // update's are the parsed file's).
  std::int32_t catalogObject = 0;
  std::int32_t infoObject = 0;

  // Object table: where each context-local object number was written (its
  // rows carry generation 0).
  ObjectOffsetTable offsets;
  std::int32_t lastObject = 0;

  // Pages and the page-tree leaves (one leaf per group of ten pages).
  std::vector<std::int32_t> pageObjects;
  std::int32_t pageCount = 0;
  std::vector<std::int32_t> leafTable;
  std::int32_t leafGroup = 0;
  std::int32_t pagesInGroup = 0;

  // What context-local object numbers are offset by in the file: the
  // parsed file's object count for an update, 0 for a new document.
  std::int32_t objectBase = 0;
  // File numbers above objectBase that the update's input names (a page-tree
  // kid naming no object, a dangling reference in a page): new objects pass
  // over them. Ascending; new objects have passed those before nextNamedNumber.
  std::vector<std::int32_t> namedNumbers;
  std::size_t nextNamedNumber = 0;
  // The file an update appends to (UpdateTarget.h).
  UpdateTarget target;
  std::unique_ptr<ParsedUpdateState, ParsedUpdateStateDeleter> parsedState;
  // A raw update's own state (RawUpdateState.h), made when it opens.
  std::unique_ptr<RawUpdateRoad, RawUpdateRoadDeleter> rawRoad;
  // The hooks of the road the pages are written on (WriterRoad.h): the
  // parsed update's state once it is bound to its document, a raw update's
  // state, else null (a new document's defaults). Not owned.
  WriterRoad* road = nullptr;

  std::int32_t currentPage = 0;

  // The objects an update wrote again from input objects, until they are
  // read back (ReadBack.h).
  ReadBackLog readBack;

  // What only a document written from its first byte keeps: its catalog's
  // settings, bookmarks and copied objects.
  NewDocumentState newDocument;

  // ---- pages the document gains, on every road ----
  std::vector<PendingPageText> pendingPages;
  std::int32_t insertPosition = 0;    // 1-based position among the parsed file's pages, or 0
  std::int32_t newPageRotation = 0;   // 90, 180 or 270 write /Rotate on new pages
  std::int32_t thumbnailObject = -1;  // of the open page; -1 none
  std::int32_t resourcesObject = 0;   // of the page that ends

  WriterFontTablePtr fonts = pdfw_new_font_table();

  // ---- font module (engine/writer/fonts) ----
  // Indirect font dictionaries of the parsed file that this update writes
  // again with stamp fonts added, by object number: their original text and
  // the fonts added. Each is written once, at the end of the update.
  std::map<std::int32_t, WriterFontMerge> fontMerges;
  // ---- end of font module ----

  // Image slots and XObjects of the document (engine/writer/images).
  WriterImageTablePtr images;

  // Content streams of the open page.
  std::vector<std::int32_t> contentStreams;
  std::vector<std::int32_t> contentLayers;
  bool streamOpen = false;
  std::int32_t streamLengthObject = 0;
  std::int64_t streamStart = 0;

  std::int32_t compressLevel = 6;

  Md5Context digest;
  WriterEncryption crypt;
  std::array<std::uint8_t, 16> fileId1{};
  std::array<std::uint8_t, 16> fileId2{};
  // The file identifiers written whole when set: those of a parsed file
  // (any length, empty included), kept as they were. A first one that is
  // set is also what the file key of a document whose key the writer
  // computes derives from.
  std::array<std::optional<std::vector<std::uint8_t>>, 2> fileIdBytes;

  // Page geometry of the open page.
  std::int32_t pageX = 0;
  std::int32_t pageY = 0;
  std::int32_t pageWidth = 0;
  std::int32_t pageHeight = 0;
  std::int32_t pageRotation = 0;

  // The stamp job's page mask: one byte per page of the parsed document.
  std::vector<std::uint8_t> pageMask;

  // The handle-based stamping's records, page selection and defaults.
  WriterStampingState stamping;

  std::array<char, 6> resourcePrefix{};
  bool changed = false;

  // Time and randomness, injectable for tests.
  const platform::Clock* clock = &platform::SystemClock();
  platform::EntropySource* entropy = &platform::SystemEntropy();

  // Renumbering of referenced source objects while serialising (set by the
  // object copier); without it references are written as they are.
  std::function<std::pair<std::int32_t, std::int32_t>(std::int32_t, std::int32_t)> mapObjectNumber;
  // Where a stream held directly in a value goes while serialising (set by
  // the object copier and the update of a parsed document): written as an
  // object of its own, named by the reference returned. Without it only
  // the stream's dictionary is written.
  std::function<std::pair<std::int32_t, std::int32_t>(const PdfObject&)> writeDirectStream;

  // ---- Content operators, links, parameters and document information ----
  // (graphics, colour and text state; colour-space and pattern tables; the
  // open page's links; page values set through the writer parameters; Info
  // entries and page transitions)
  std::int32_t contentMode = kContentNone;
  std::int32_t graphicsLevel = 0;
  std::array<WriterStateLevel, kGraphicsLevels> stateLevels{};
  std::int32_t textStateWritten = 0;
  bool pageUsesText = false;  // the page's /ProcSet names /Text
  std::vector<WriterColorSpace> colorSpaces;
  std::vector<WriterPattern> patterns;
  std::vector<WriterAnnotation> annotations;
  WriterBorder border;
  float pageBoxWidth = 0;  // "pagewidth" and "pageheight"
  float pageBoxHeight = 0;
  WriterPageBox cropBox;
  WriterPageBox bleedBox;
  WriterPageBox trimBox;
  WriterPageBox artBox;
  std::vector<InfoEntry> infoEntries;
  std::vector<CopiedInfoEntry> copiedInfoEntries;
  std::int32_t transitionStyle = kTransitionNone;
  float transitionDuration = 0;
  // ---- end of the content block ----

  // Made and released with the output buffer they own (WriterLifecycle.cpp).
  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;
};

}  // namespace tv

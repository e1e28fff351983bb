// The state of a document the writer builds from its first byte, held by the
// writer context: its catalog settings, the bookmark table, the object
// copier's sources with their number maps, and the page objects kept until
// the document's end (which an update's new pages use too).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tv {

// A page object written at the document's end: its number (base included)
// and its whole object text.
struct PendingPageText {
  std::int32_t objectNumber = 0;
  std::string text;
};

// Destination views of a bookmark, in the order of the "bookmarkdest" keywords.
enum BookmarkDestination : std::int32_t {
  kBookmarkXyz = 0,
  kBookmarkFit = 1,
  kBookmarkFitH = 2,
  kBookmarkFitV = 3,
  kBookmarkFitB = 4,
};

// One row of the bookmark table; row 0 is the outline root.
struct BookmarkEntry {
  std::int32_t objectNumber = 0;  // context-local
  std::int32_t previous = 0;      // previous sibling's object number, 0 none
  std::int32_t next = 0;          // next sibling's object number, 0 none
  std::int32_t parent = 0;        // row index
  std::int32_t firstChild = 0;    // row index, 0 none
  std::int32_t lastChild = 0;     // row index, 0 none
  std::string title;              // 8-bit, or UTF-16 beginning with FE FF
  std::int32_t count = 0;
  std::int32_t open = 0;
  std::int32_t destination = kBookmarkXyz;
  std::int32_t pagePosition = 0;  // in the writer's page table
};

// Which catalog entries and page entries the object copier follows; set by
// the stamp job's options 301 to 307.
enum CatalogCopyFlag : std::size_t {
  kCopyOutlines = 0,           // 301
  kCopyThreads = 1,            // 302, and the beads of pages
  kCopyAcroForm = 2,           // 303, and the widget annotations of pages
  kCopyMetadata = 3,           // 304
  kCopyViewerPreferences = 4,  // 305
  kCopyStructTreeRoot = 5,     // 306
  kCopyPageAnnotations = 6,    // 307, the annotations of pages other than widgets
  kCatalogCopyFlagCount = 7,
};

// One source document of the copier. The map gives the writer's number
// (context-local) of every source object copied or referred to so far.
struct CopySourceEntry {
  std::string name;
  std::vector<std::int32_t> map;  // by source object number; -1: none yet
  std::vector<bool> pageWritten;  // by source object number: copied as a page
  // Numbers at or above this are outside the source's table (0: not known yet).
  std::int32_t limit = 0;
  // The one number every reference outside the source's table is given: no
  // object is ever written under it, so such references read as null.
  std::int32_t danglingObject = 0;
  // What the pages under a page-tree node inherit and do not say
  // themselves, as written for the first of them, by the node's object
  // number: the next page under the same node takes the same text without
  // reading the node and its ancestors again.
  std::unordered_map<std::int32_t, std::string> inheritedMediaBox;
  std::unordered_map<std::int32_t, std::string> inheritedResources;
};

// The catalog the copier took from a source document, written at the
// document's end with the new /Pages entry.
struct CatalogTemplate {
  std::int32_t objectNumber = 0;  // context-local
  std::string text;               // from the object header to "endobj "
};

// The state of a document the writer builds from its first byte, reset as
// each document begins. The catalog settings are also what the catalog edit
// of an update writes into the parsed file's catalog.
struct NewDocumentState {
  // The catalog's settings: page mode, open action (kind and 1-based page),
  // viewer preferences, the base of relative links.
  std::int32_t pageMode = 0;
  std::int32_t openActionKind = 0;
  std::int32_t openActionPage = 1;
  std::uint32_t viewerPreferences = 0;
  std::string uriBase;
  // Catalog /Metadata and /Threads (context-local), 0 none.
  std::int32_t metadataObject = 0;
  std::int32_t threadsObject = 0;

  std::vector<BookmarkEntry> bookmarks;  // row 0 the root; empty before the first bookmark
  std::int32_t bookmarkDestination = kBookmarkXyz;

  std::vector<CopySourceEntry> copySources;  // row 0 unused
  std::int32_t currentSource = 0;
  bool sourceFixed = false;
  std::array<std::int32_t, kCatalogCopyFlagCount> catalogCopyFlags{};
  std::optional<CatalogTemplate> catalogTemplate;
};

}  // namespace tv

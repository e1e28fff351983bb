// What an update notes of the objects it writes again from input objects,
// for the read-back (ReadBack.h) that holds each against the input's: where
// it was written, what it is and what this write of it added, until it is
// read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/reader/PdfObject.h"
#include "engine/writer/ParsedPageInheritance.h"
#include "engine/writer/RewriteCheck.h"
#include "platform/Files.h"

namespace tv {

struct ReadBackLog {
  // An object written again, not read back yet.
  struct Written {
    std::int32_t number = 0;       // as written
    std::int32_t inputNumber = 0;  // the input object it was written from
    std::int64_t offset = 0;       // as the output counts
    std::size_t length = 0;
    RewrittenKind kind = RewrittenKind::kPage;
    std::int32_t page = 0;         // a page: its number among the reader's pages; 0 unknown
    std::int32_t count = -1;       // a page-tree node: its new /Count
    PdfObject input;               // the input's object, when the writer held it already
    // A page: the stamp's streams before and after its content as written,
    // and the resources they name (a resources dictionary's text).
    std::vector<std::int32_t> streamsBefore{};
    std::vector<std::int32_t> streamsAfter{};
    std::string stampResources{};
    // A page this update wrote before: where that write went (length 0:
    // this is its first).
    std::int64_t earlierOffset = 0;
    std::size_t earlierLength = 0;
  };
  std::vector<Written> pending;
  // Each page object written again: its place among the reader's pages,
  // and where its last write went (whose /Contents a later write holds
  // between its streams), kept apart: a small node per page costs the
  // heap least.
  struct WrittenPage {
    std::int32_t place = 0;
    std::uint32_t lastWrite = 0;  // 1 + its index in pageWrites; 0 before the first
  };
  std::unordered_map<std::int32_t, WrittenPage> pages;
  struct PageWrite {
    std::int64_t offset = 0;  // as the output counts
    std::size_t length = 0;
  };
  std::vector<PageWrite> pageWrites;
  // The Info's entries the writer set, with their values, as it last wrote
  // the Info.
  std::vector<SetInfoEntry> infoSet;
  // New objects that copy an input dictionary with entries added (checked
  // on their own), by number: the input object each copies.
  std::unordered_map<std::int32_t, std::int32_t> copies;
  // New objects that hold a stream an input object held directly, by
  // number: that stream (checked on its own).
  std::unordered_map<std::int32_t, PdfObject> directStreams;
  // Where the door last wrote each input object written again: the only
  // offset the cross-reference section may give it.
  std::unordered_map<std::int32_t, std::int64_t> writtenAt;
  bool WrittenAgainAt(std::int32_t number, std::int64_t offset) const {
    const auto found = writtenAt.find(number);
    return found != writtenAt.end() && found->second == offset;
  }
  // The resources the open page's streams name, taken before the merges
  // take the page's marks; the last such text read back, and its reading
  // (most pages name the same).
  std::string openPageResources;
  std::string stampResourcesText;
  PdfObject stampResourcesRead;
  // Objects written again or copied that hold resources: each as it was
  // read back last, which is how the update leaves it.
  std::unordered_map<std::int32_t, PdfObject> latest;
  // A resource of a stamp that a page names through another object, to be
  // looked for there once the update is written whole; each once.
  struct Expectation {
    std::int32_t number = 0;
    std::string category;
    std::string name;
    PdfObject value;
  };
  std::vector<Expectation> expectations;
  std::unordered_set<std::string> expected;
  // What the input's pages take from their page-tree nodes as the nodes
  // hold it, which a page written again may hold in their place.
  PageTreeInheritance inheritance;
  // Room for the bytes of the object read back.
  std::vector<std::uint8_t> bytes;
  // A raw update reads what it wrote through a stream of its own over the
  // locked file.
  platform::OwnedFile rawReader;
};

}  // namespace tv

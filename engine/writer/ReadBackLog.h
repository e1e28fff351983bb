// What an update notes of the objects it writes again from input objects,
// for the read-back (ReadBack.h) that holds each against the input's: where
// it was written, what it is and what this write of it added, until it is
// read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/reader/PdfObject.h"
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
    std::int32_t page = 0;    // a page: its number among the reader's pages; 0 unknown
    std::int32_t count = -1;  // a page-tree node: its new /Count
    PdfObject input;          // the input's object, when the writer held it already
    // A page: the stamp's streams before and after its content as written.
    std::vector<std::int32_t> streamsBefore{};
    std::vector<std::int32_t> streamsAfter{};
  };
  std::vector<Written> pending;
  // The place among the reader's pages of each page object written again.
  std::unordered_map<std::int32_t, std::int32_t> pageOf;
  // New objects that copy an input dictionary with entries added (checked
  // on their own), by number: the input object each copies.
  std::unordered_map<std::int32_t, std::int32_t> copies;
  // Room for the bytes of the object read back.
  std::vector<std::uint8_t> bytes;
  // A raw update reads what it wrote through a stream of its own over the
  // locked file.
  platform::OwnedFile rawReader;
};

}  // namespace tv

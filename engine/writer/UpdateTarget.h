// The file an update appends to, as both update roads (the update of a
// parsed document and the raw update) know it: where its objects are, its
// trailer's values, its catalog and page-tree root, the objects the update
// writes again, and how its objects are read. A new document leaves it
// empty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tv {

// An object of the file an update appends to, read for writing: the text
// of its value (a dictionary "<< ... >> ", an array "[ ... ] ", ...), with
// references as they are, and its generation.
struct WriterInputObject {
  std::string text;
  std::int32_t generation = 0;
};
// Reads object `number` with its strings encrypted for the object (asNumber,
// asGeneration) the text is going to be written in, or for the object itself
// when asNumber is below 0; nothing when it cannot be read. Set by the
// update of a parsed document; without it the raw scanner reads the file.
using WriterInputObjectReader = std::function<std::optional<WriterInputObject>(
    std::int32_t number, std::int32_t asNumber, std::int32_t asGeneration)>;

struct UpdateTarget {
  // Where each object of the file is, and its generation, by number (-1:
  // none recorded); an object the update writes again gets its new offset.
  std::vector<std::int64_t> parsedOffsets;
  std::vector<std::int32_t> parsedGenerations;
  // Bytes in the file before the update, and where its last
  // cross-reference section starts (the update's /Prev).
  std::int64_t inputSize = 0;
  std::int64_t prevOffset = 0;
  std::int32_t rootObject = 0;
  std::string catalogText;
  std::int32_t parsedInfoObject = 0;
  std::array<std::string, 2> parsedIdText;  // identifiers as the raw scanner found them
  std::array<bool, 2> parsedIdLiteral{};
  std::int32_t pagesRootObject = 0;
  std::string pagesRootText;
  std::int32_t pagesRootCount = 0;
  // The update of a parsed document (pdfw_open_parsed): its page table holds
  // every page of the parsed file, and its input objects are read through
  // readInputObject.
  bool parsedUpdate = false;
  // The generation of each page of the parsed file, by position from 0.
  std::vector<std::int32_t> pageGenerations;
  WriterInputObjectReader readInputObject;
  // Objects of the file that this update writes again: the list (up to its
  // first -1) in the order they were added, a mark by number beside it so
  // that adding stays cheap, and where the search for the first -1 starts.
  std::vector<std::int32_t> rewrittenObjects;
  std::vector<bool> rewrittenMarks;
  std::size_t rewrittenFree = 0;
};

}  // namespace tv

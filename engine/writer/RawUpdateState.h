// The state of a raw update (RawUpdate.h): the page list the scan of the
// file found and what the rewriting of its pages keeps between calls. Made
// when the update opens, owned by the writer context and its road.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/ObjectText.h"
#include "engine/writer/RekeyedText.h"
#include "engine/writer/WriterRoad.h"
#include "platform/Files.h"

namespace tv {

class PdfDocument;

// What a page of a raw-scanned file takes from the page-tree nodes above
// it: each value as the nearest node that has the key gives it (empty when
// none does). Pages under the same node share one record.
struct RawInheritedValues {
  std::string mediaBox;   // an array text, a reference resolved, in the writer's form
  std::string cropBox;    // the same
  std::string rotate;     // a number text, in the writer's form
  // A rotation that is no number, as the node that gives it holds it.
  std::shared_ptr<const EditedText> rotateHeld;
  StringOwner rotateOwner;
  // A dictionary, or a reference "n g R", as the node that gives it holds
  // it (its strings encrypted for that node); null when none does.
  std::shared_ptr<const EditedText> resources;
  StringOwner resourcesOwner;
  // The boxes and the rotation as numbers, as their texts give them.
  std::optional<std::array<double, 4>> mediaBoxValue;
  std::optional<std::array<double, 4>> cropBoxValue;
  std::int32_t rotation = 0;
};

// New pages of a raw update take a new document's page hooks. It ends with
// the file's Info written again, its own table and a trailer pointing back
// to the file's (RawUpdateEnd.h); links name the file's page objects, and
// the file's objects are read through the raw scanner (RawInputObjects.h).
struct RawUpdateRoad : WriterRoad {
  RawUpdateRoad();
  // Where the reader's document is whole (RawUpdateOpen.cpp).
  ~RawUpdateRoad() override;
  RawUpdateRoad(const RawUpdateRoad&) = delete;
  RawUpdateRoad& operator=(const RawUpdateRoad&) = delete;

  std::int32_t NewPagePosition(const PdfWriter& ctx, std::int32_t requested) const override;
  // An update is done once it is on the disk, in the file its name still
  // names. One that is not done whole is taken back, once the stream's last
  // bytes went wherever they went; the lock goes then.
  bool OutputClosed(PdfWriter& ctx, bool failed) override;
  void WriteEnd(PdfWriter& ctx) override;
  std::optional<EditedText> InputObjectText(PdfWriter& ctx, std::int32_t number) override;
  bool InfoNumberedInFile() const override { return true; }
  const std::vector<std::int32_t>* LinkPageObjects() const override { return &pageObjects; }
  // The generation the file's table gives the object LinkPageObjects names.
  std::int32_t LinkPageGeneration(const PdfWriter& ctx, std::int32_t page) const override;
  // The reader's table, which the read-back holds what is written against;
  // nothing before the reader opened the file.
  std::optional<std::int32_t> InputObjectGeneration(const PdfWriter& ctx,
                                                    std::int32_t number) const override;

  // The pages of the file in page order: their object numbers, and the
  // record of inherited values each takes (an index into inheritedValues).
  std::vector<std::int32_t> pageObjects;
  std::vector<std::int32_t> pageInherited;
  std::vector<RawInheritedValues> inheritedValues;
  // The slots of the tree that hold no page listed but that other readers
  // show as pages (a kid naming no object, a value no reference), each as
  // the number of pages listed before it, ascending.
  std::vector<std::int32_t> unreadSlots;
  // The text of the page open for rewriting, with those values written in.
  EditedText openPage;
  // That page as the reader reads it, where its text gave that (else none).
  PdfObject openPageInput;
  // The entries written last into a page for what it inherits, read: the
  // pages under one node take the same.
  std::string insertedEntries;
  PdfTextReading insertedReading;
  // Resource dictionaries of the input that rewritten pages name by
  // reference, as the input holds them: a page shares the object with others,
  // and each page's merge starts from the input's text, never from a copy an
  // earlier page of this update wrote.
  std::map<std::int32_t, EditedText> resourceTexts;
  // Where the input's objects begin, as its tables place them, ascending:
  // an object's text ends before the next one begins.
  std::vector<std::int64_t> objectStarts;
  // The /Info the scan of the trailers took, before it is checked for an
  // object of the file that may be an Info.
  std::int32_t trailerInfo = 0;

  // The file, held under its lock while the update is written, with the
  // digest of what it held at the open: each write is appended through it
  // once it is found still the file opened, as the update left it (the
  // first also holding the bytes opened); closing checks those bytes again
  // and syncs it, and a failed update takes back what it appended.
  std::optional<platform::LockedFile> outputLock;
  // The file as the reader reads it, opened through the lock before the
  // update writes: the pages it stamps are the reader's, and what it writes
  // again is read back against the reader's objects (ReadBack.h).
  std::unique_ptr<PdfDocument> document;
};

}  // namespace tv

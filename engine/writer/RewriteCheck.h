// Whether an object an update wrote again from an input object reads, as the
// reader reads it, as the input's object with only the stamp's additions:
// every entry of the input there with the same value, save the entries the
// stamp extends, which hold the input's value and the stamp's. Values are
// compared as the reader reads them: a reference by number and generation,
// numbers by value, names and strings by bytes, arrays and dictionaries
// deeply; a null value, or a reference to no object, counts as an absent
// key. The update's read-back (ReadBack.h) holds every object it wrote again
// against this before the update may tell of success.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/PdfObject.h"
#include "engine/writer/NodeGeometry.h"

namespace tv {

class DataStream;
class PageAttributes;

// What an object written again was, which decides what it may add.
enum class RewrittenKind : std::uint8_t {
  kPage,             // a page: new streams, merged resources, links, what it inherits
  kResources,        // a resources dictionary object the page names
  kResourceEntries,  // a font or image dictionary, or a copy of one: entries added
  kProcSet,          // a /ProcSet array object: names added
  kPageTreeNode,     // the old page-tree root: the new subtree among its kids
  kCatalog,          // the catalog: the stamp's settings, a new page tree
  kInfo,             // the document information: the entries the writer writes
  kDirectStream,     // a stream an input object held directly, written as an object
};

// An entry of the Info that the writer sets itself (a text its caller set,
// the producer or creation date it gives a document without them, the date
// of writing), as the reader is to read it back.
struct SetInfoEntry {
  enum class Form : std::uint8_t {
    kString,  // a string of these bytes (decrypted; UTF-16 ones as written)
    kName,    // a name
    kAbsent,  // left out
  };
  std::string key;  // without "/"
  std::string value;
  Form form = Form::kString;
};

// What the stamp adds to the object, beyond what its kind allows.
struct RewriteRules {
  RewrittenKind kind = RewrittenKind::kPage;
  // A page's /Contents: this write's streams, placed before what the page
  // held and after it (object numbers, generation 0; after it, the stream
  // that closes the page's state first). Between them what the page held:
  // the input's streams, in order (an element that reads as no stream may
  // be left out), or exactly what this update's earlier write of the page
  // gave its /Contents. Nothing else of the update's stands there.
  std::span<const std::int32_t> streamsBefore;
  std::span<const std::int32_t> streamsAfter;
  // A page this update wrote before: what that write gave its /Contents,
  // as read back (an array; or none, where it kept the input's value as it
  // was named); null on the page's first write.
  const PdfObject* contentsBefore = nullptr;
  // A page: what the reader gives the input's page (its boxes, rotation
  // and resources as inherited); null when unknown.
  const PageAttributes* page = nullptr;
  // A page: the resources this write's streams name, as a resources
  // dictionary holds them (/Font << /name reference >> ...), each of which
  // the page's resources must hold; null when they name none.
  const PdfDict* stampResources = nullptr;
  // The generation the object must read back with; below 0, any.
  std::int32_t generation = -1;
  // A page-tree node: the /Count it is to hold; below 0, the input's.
  std::int32_t count = -1;
  // The Info: the entries the writer sets, with the values it set; every
  // other entry is the input's.
  std::span<const SetInfoEntry> infoSet;
};

// What the comparison asks of the files behind the two objects.
struct RewriteCheckFiles {
  // Whether the input holds an object under that number and generation: a
  // reference to none reads as null.
  std::function<bool(std::int32_t, std::int32_t)> inputHolds;
  // Whether the number is one of the update's own objects (written, or to
  // be written by its end).
  std::function<bool(std::int32_t)> updateWrote;
  // The input object a reference of the input names (null for none).
  std::function<PdfObject(const PdfObject&)> resolveInput;
  // Whether the input object a reference names is a stream: an element of
  // a page's /Contents that is none draws nothing and may be left out.
  std::function<bool(const PdfObject&)> inputStream;
  // The boxes the page-tree nodes above an input page hold (asked for only
  // where the page is written with a box that is not the reader's).
  std::function<const NodeGeometry&(const PdfDict& page)> inputNodes;
  // Whether object `copy` of the update is a copy of input object `source`
  // with entries added (checked on its own).
  std::function<bool(std::int32_t copy, std::int32_t source)> copyOf;
  // The stream an input object held directly that object `copy` of the
  // update holds (checked on its own); none for any other number.
  std::function<PdfObject(std::int32_t copy)> directStreamOf;
  // Told of a resource of the stamp that the written object names through
  // object `number` (of the input or the update), to be looked for there
  // once the update is written whole (pdfw_stamp_resource_difference): in
  // its dictionary `category` (empty: the object is that dictionary), under
  // `name`, holding `value`.
  std::function<void(std::int32_t number, std::string_view category, std::string_view name,
                     const PdfObject& value)>
      expectIn;
};

// The bytes of a stream as read before its filters (decrypted).
std::vector<std::uint8_t> pdfw_encoded_stream_bytes(DataStream& stream);

// The first difference between the input's object and the one written
// again from it, told in a few words; nothing when the written one holds
// the input's with only what the rules allow added.
// `writtenGeneration` is the generation the written object's header gives.
std::optional<std::string> pdfw_rewrite_difference(const RewriteRules& rules,
                                                   const RewriteCheckFiles& files,
                                                   const PdfObject& input,
                                                   const PdfObject& written,
                                                   std::int32_t writtenGeneration = -1);

// Whether `holder`, the object (as the update left it) that a page's
// resources name the stamp's resource through, holds it: in its
// dictionary `category` (empty: `holder` is that dictionary), under
// `name`, the value `value`. What it names through yet another object is
// told to files.expectIn.
std::optional<std::string> pdfw_stamp_resource_difference(const RewriteCheckFiles& files,
                                                          const PdfObject& holder,
                                                          std::string_view category,
                                                          std::string_view name,
                                                          const PdfObject& value);

}  // namespace tv

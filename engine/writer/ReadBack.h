// The read-back of an update: every object it writes again from an input
// object (a page, its resources, the font and image dictionaries the
// merges extend, a /ProcSet array, the old page-tree root, the catalog,
// the Info) is noted where it is written, and before the update's
// cross-reference section is written, or a page ends, the reader reads it
// back from the bytes written, with its own parser and the file's
// decryption, and holds it against the input's object (RewriteCheck.h).
// On a difference the update fails: it is reported, the output marked
// failed, and its close takes its bytes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/reader/PdfObject.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/RewriteCheck.h"

namespace tv {

class PdfDocument;

// What a note knows of the object beside its number and kind.
struct RewriteNote {
  // A page: its number among the reader's pages (0 unknown), and whether
  // this write adds the open page's streams to its /Contents.
  std::int32_t page = 0;
  bool stamped = false;
  // The input object written from, when it is not the number written
  // (a copy under a new number).
  std::int32_t inputNumber = 0;
  // A page-tree node: the /Count it is given.
  std::int32_t count = -1;
  // The input's object, when the writer holds it already; for the copy of
  // a stream an input object held directly, that stream.
  PdfObject input{};
};

// How the update's cross-reference section names an object written again.
enum class RewrittenRow : std::uint8_t {
  kListed,   // among the objects written again, by the offset recorded here
  kOwnRow,   // by a row of its own (the catalog, the Info, the old page-tree
             // root), from the offset returned
};

// The one door through which an update writes an input object again:
// `text`, the object from its header on, goes out at the output's position,
// where its offset is recorded for the cross-reference section with the
// generation the input's table gives the object (pdfw_input_generation),
// and it is noted for the read-back, which holds the object's header to
// that generation. Returns the offset. The section names no object written
// again otherwise: an update that does fails.
std::int64_t pdfw_write_again(PdfWriter* ctx, std::int32_t number, RewrittenKind kind,
                              std::string text, RewriteNote note = {},
                              RewrittenRow row = RewrittenRow::kListed);

// What a door does for a test's edit (SetRewriteEditHookForTesting): it
// edits the object it writes, and holds the output's buffer meanwhile.
struct HeldForEdit {
  bool edits = false;
  bool holds = false;
};

// The same door for an object written piece by piece: opened where it
// begins (its offset and generation recorded as pdfw_write_again records
// them), and noted once it is written whole.
class WritingAgain {
 public:
  WritingAgain(PdfWriter* ctx, std::int32_t number, RewrittenKind kind, RewriteNote note = {},
               RewrittenRow row = RewrittenRow::kListed);
  ~WritingAgain();
  WritingAgain(const WritingAgain&) = delete;
  WritingAgain& operator=(const WritingAgain&) = delete;
  // The generation the object is to be written with: its header's, and
  // the one its strings are encrypted for.
  std::int32_t Generation() const { return generation_; }
  // Notes what was written since the door opened; returns where it began.
  std::int64_t Written();

 private:
  PdfWriter* ctx_;
  std::int32_t number_;
  RewrittenKind kind_;
  RewriteNote note_;
  std::int32_t generation_;
  std::int64_t start_;
  HeldForEdit held_;
};

// A copy of input object `inputNumber` with the entries the stamp adds,
// under `own`, a new number of the update (generation 0): `body`, the
// value, written as the object text of that number, and noted.
void pdfw_write_copy(PdfWriter* ctx, std::int32_t own, std::int32_t inputNumber,
                     RewrittenKind kind, std::string_view body);
// A stream that an input object holds directly (not allowed, but written
// by some producers), written as an object of the update's own with its
// dictionary and data, and noted; returns its number (generation 0).
// Strings of the object being written again around it keep their key.
std::int32_t pdfw_write_direct_stream(PdfWriter* ctx, const PdfObject& stream);

// Takes what the open page's streams name in its resources (fonts,
// colour spaces, patterns, images: DrawnResources), for the page's note to
// hold the page written against: taken before the merges take the page's
// marks.
void pdfw_note_drawn_resources(PdfWriter* ctx, std::string resources);

// Tells the read-back of the Info's entries the writer sets as it writes
// the Info (every other entry is to be the input's): written again, it is
// held against them.
void pdfw_note_info_set(PdfWriter* ctx, std::vector<SetInfoEntry> entries);

// Reads back every object noted since the last read-back and holds it
// against the document's; true when each reads as the rules allow. On a
// difference: reported, the output marked failed, false.
bool pdfw_read_back(PdfWriter* ctx, const PdfDocument& document);
// The same at the end of a page, once the output went on this many bytes
// since the first object waiting: those waiting are read back together
// after one push of the output, as the output goes to the file anyway
// (sooner, they wait for a later page or the update's end, which reads
// back whatever is left).
inline constexpr std::size_t kReadBackBatchBytes = std::size_t{64} << 10;
bool pdfw_read_back_page(PdfWriter* ctx, const PdfDocument& document);
// The same with the document a raw update keeps from its open (a context
// that opened no file has none: nothing is read back).
bool pdfw_raw_read_back(PdfWriter* ctx);
bool pdfw_raw_read_back_page(PdfWriter* ctx);

// Tests only: run on the text of every object written through one of the
// doors above (from its header on, as written), with its number as
// written, before it is noted: to make the writer write a wrong one. An
// empty function removes it. While one is set, what a door writes piece by
// piece stays in the output's buffer until the door edits it whole.
void SetRewriteEditHookForTesting(std::function<void(std::int32_t number, std::string& text)> hook);

}  // namespace tv

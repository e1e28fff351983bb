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
  // The input's object, when the writer holds it already.
  PdfObject input{};
};

// Notes object `number`, about to be written again as `text` at the
// output's position (a test's edit applied to the text first).
void pdfw_note_rewrite(PdfWriter* ctx, std::int32_t number, RewrittenKind kind, std::string& text,
                       RewriteNote note = {});
// Notes object `number`, written from `start` to the output's position
// (a copy under a new number names its input object in the note).
void pdfw_note_rewritten_span(PdfWriter* ctx, std::int32_t number, RewrittenKind kind,
                              std::int64_t start, RewriteNote note = {});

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

// Tests only: run on the text of every object about to be written again
// from an input object, with its number, to make the writer write a wrong
// one. An empty function removes it.
void SetRewriteEditHookForTesting(std::function<void(std::int32_t number, std::string& text)> hook);

}  // namespace tv

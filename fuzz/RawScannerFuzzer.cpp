// The writer's raw scanner over arbitrary bytes, which stand for both an
// existing file (read through the context's callbacks, in a small window so
// that reads refill it often) and a page dictionary taken from it: the
// window readers, object loads by the offsets of the input's "obj"
// keywords, the reading of an object's text and its edits, and the edits
// that use them (links merged into the page's /Annots, entries merged into
// a resource dictionary).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/ObjectText.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterQueries.h"
#include "tests/engine/writer/WriterSeams.h"

namespace {

// The input as the context's read callbacks see it: the bytes after the first one, and a read
// position that ReadInput and SeekInput move.
struct Input {
  std::string_view bytes;
  std::size_t position = 0;
};

// The context's opaque value is the address of the Input local to LLVMFuzzerTestOneInput, so this
// holds only while that call runs.
Input& InputOf(tv::PdfWriter* ctx) { return *reinterpret_cast<Input*>(tv::pdfw_opaque(ctx)); }

// Copies what is left up to count bytes and moves the position past them; a short count marks the
// end. For example, with 10 bytes, position 7 and count 8, 3 bytes are copied and the position
// becomes 10, after which reads return 0.
std::size_t ReadInput(tv::PdfWriter* ctx, void* out, std::size_t count) {
  Input& input = InputOf(ctx);
  const std::size_t n = std::min(count, input.bytes.size() - input.position);
  std::memcpy(out, input.bytes.data() + input.position, n);
  input.position += n;
  return n;
}

// Whence 0, 1 and 2 count from the start, the position and the end. Returns 1 on success, and 0
// for any target outside 0..size, leaving the position as it was. With 10 bytes, whence 2 and
// offset -4 gives position 6, while offset 1 is refused.
int SeekInput(tv::PdfWriter* ctx, std::int64_t offset, int whence) {
  Input& input = InputOf(ctx);
  const auto size = static_cast<std::int64_t>(input.bytes.size());
  const std::int64_t base = whence == 2   ? size
                            : whence == 1 ? static_cast<std::int64_t>(input.position)
                                          : 0;
  // The offset is bounded by size before base + offset is added, so the sum cannot overflow.
  if (offset < -size || offset > size || base + offset < 0 || base + offset > size) return 0;
  input.position = static_cast<std::size_t>(base + offset);
  return 1;
}

// Rewinds the input and fills the window, then cycles through the scanner calls by step % 11 until
// the window is used up. The limit ends the run even when a call consumes nothing.
void ScanWindowThrough(tv::PdfWriter* ctx, std::size_t windowSize, std::size_t limit) {
  tv::ScanWindow window(windowSize);
  if (SeekInput(ctx, 0, 0) == 0 || tv::pdfw_scan_peek(ctx, window) < 0) return;
  for (std::size_t step = 0; step < limit && window.pos < window.count; ++step) {
    bool kept = false;
    switch (step % 11) {
      case 0:
        tv::pdfw_scan_count(ctx, window);
        break;
      case 1:
        tv::pdfw_scan_int(ctx, window);
        break;
      case 2:
        tv::pdfw_scan_skip_space(ctx, window);
        break;
      case 3:
        tv::pdfw_scan_to_delimiter(ctx, window);
        break;
      case 4:
        tv::pdfw_scan_to_byte(ctx, window, '<');
        break;
      case 5:
        tv::pdfw_scan_to_either(ctx, window, '[', 'R');
        break;
      case 6:
        tv::pdfw_scan_skip_blanks(ctx, window);
        break;
      // Steps here are 7, 18, 29 and so on, whose parity alternates, so the two modes take turns.
      case 7:  // stray delimiters refused and read over in turn
        tv::pdfw_scan_skip_value(
            ctx, window,
            step % 2 == 0 ? tv::StrayDelimiter::kRefused : tv::StrayDelimiter::kReadOver);
        break;
      case 8:
        if (tv::pdfw_scan_skip_blanks(ctx, window) == '/') tv::pdfw_scan_name(ctx, window, 64);
        break;
      case 9:
        if (const int c = tv::pdfw_scan_skip_blanks(ctx, window); c == '(' || c == '<') {
          tv::pdfw_scan_string_text(ctx, window, 64, kept);
        }
        break;
      default:
        tv::pdfw_scan_advance(ctx, window);
        break;
    }
  }
}

// Treats the whole input as one object's text. Each listed key found in its dictionary is read and
// replaced by a reference array, then an entry is inserted before the dictionary's close and
// looked up again. Finally objects 1 to rows - 1 are loaded through the raw road.
void TextOperations(tv::PdfWriter* ctx, const std::string& text, std::size_t rows) {
  tv::EditedText edited(text);
  const tv::EditedText::Index dict = edited.Dictionary();
  for (const char* key : {"Annots", "Resources", "Font", "XObject", "Contents"}) {
    const tv::EditedText::Index value = edited.Find(dict, key);
    if (value == tv::EditedText::kNone) continue;
    edited.ValueText(value);
    edited.InnerText(value);
    edited.Replace(value, "[1 0 R]");
  }
  if (dict != tv::EditedText::kNone) {
    const std::size_t close = edited.Reading().DictionaryClose(dict);
    if (close != tv::PdfTextReading::kNowhere)
      edited.InsertEntries(dict, close, " /New << /A 2 0 R >> ");
    edited.Find(dict, "New");
  }
  tv::pdfw_text_reference_numbers(text);
  for (std::size_t number = 1; number < rows; ++number) {
    tv::pdfw_raw_load_object(ctx, static_cast<std::int32_t>(number));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // data[0] % 120 is 0..119, so windows hold 8 to 127 bytes.
  const std::size_t windowSize = 8 + data[0] % 120;
  Input input{std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
  const std::string text(input.bytes);

  tv::PdfWriter* ctx = tv::pdfw_new_with_callbacks(nullptr, nullptr, nullptr, nullptr,
                                                   reinterpret_cast<std::intptr_t>(&input));
  if (ctx == nullptr) return 0;
  if (tv::pdfw_open_file(ctx, "") != 1) {
    tv::pdfw_delete(ctx);
    return 0;
  }
  tv::testing::ReadInputFrom(ctx, nullptr, ReadInput, SeekInput);
  tv::testing::EndAsRawUpdate(ctx);  // the raw road reads the input's objects
  // Objects 1 .. n start where the input's "obj" keywords are.
  const std::size_t rows = tv::pdfw_parsed_rows(ctx);
  // Each search starts one past the previous match, so object n gets the n-th "obj" offset.
  // Objects beyond the last match keep their offsets.
  std::size_t found = 0;
  for (std::size_t number = 1; number < rows; ++number) {
    found = text.find("obj", found);
    if (found == std::string::npos) break;
    tv::pdfw_set_parsed_offset(ctx, static_cast<std::int32_t>(number),
                               static_cast<std::int64_t>(found));
    ++found;
  }
  tv::testing::NumberObjectsAfter(ctx, static_cast<std::int32_t>(rows));

  // Four steps per byte, plus slack, bounds a scan that stops advancing.
  ScanWindowThrough(ctx, windowSize, 4 * text.size() + 64);
  // At most 15 object loads per input.
  TextOperations(ctx, text, std::min<std::size_t>(rows, 16));

  // The link is added in page scope before both merges, so each merge has an annotation to add.
  // Page is reset to the input between them because a merge edits it in place.
  tv::pdfw_set_scope(ctx, tv::kScopePage);
  tv::pdfw_begin_page_state(ctx);
  tv::pdfw_add_weblink(ctx, 0, 0, 10, 10, "http://example.org/");
  std::string page = text;
  tv::pdfw_merge_annots_raw(ctx, page);
  page = text;
  tv::pdfw_merge_annots(ctx, page);
  tv::pdfw_end_page_state(ctx);
  tv::pdfw_set_scope(ctx, tv::kScopeDocument);
  tv::EditedText resources(text);
  // The resource merge runs in document scope, after the page state has ended.
  tv::pdfw_merge_resource_entries(ctx, resources, "/ColorSpace", "/CS0 [/Pattern] ");

  tv::pdfw_take_output(ctx);
  tv::pdfw_end_document(ctx);
  tv::pdfw_set_scope(ctx, tv::kScopeObject);
  tv::pdfw_delete(ctx);
  return 0;
}

/*
 * Keeps a table of outline entries in the writer's new-document state and writes it out as PDF
 * outline objects. pdfw_add_bookmark appends a row, links it after the last child of the given
 * parent and raises the counts of its ancestors; pdfw_write_bookmarks later emits the root and one
 * dictionary per row, and pdfw_write_outlines_ref puts the root's reference into the catalog. Row
 * 0 is the root, created with the first bookmark. Rows refer to each other partly by row index
 * (parent, first and last child) and partly by object number (previous and next), and every object
 * number is shifted by objectBase when written.
 */
#include "engine/writer/Bookmarks.h"

#include <array>
#include <span>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

// Capacity reserved when the root row is created, so the first rows are appended without
// reallocation.
constexpr std::size_t kInitialBookmarks = 256;

// Destination formats indexed by the bookmark's destination value, 0 to 4; each takes the page's
// object number in the file.
constexpr std::array<const char*, 5> kDestinations = {
    "/Dest[%ld 0 R /XYZ null null 0] ", "/Dest[%ld 0 R /Fit] ", "/Dest[%ld 0 R /FitH 2000] ",
    "/Dest[%ld 0 R /FitV 0] ", "/Dest[%ld 0 R /FitB]  "};

// The title's bytes without their terminator: up to the first zero byte, or
// for UTF-16 up to the first zero code unit.
std::string TitleBytes(const char* title) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(title);
  // A title starting with FE FF is scanned in two-byte steps from offset 2 until an aligned pair
  // of zeros. For FE FF 00 41 00 00 the scan stops at 4 and the kept bytes are FE FF 00 41. The
  // zero bytes inside such a title are why the length is passed explicitly.
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
    std::size_t end = 2;
    while (!(bytes[end] == 0 && bytes[end + 1] == 0)) end += 2;
    return std::string(title, end);
  }
  return std::string(title);
}

long long FileNumber(const PdfWriter* ctx, std::int32_t n) {
  // Table object numbers are relative; adding objectBase gives the number written in the file.
  return static_cast<long long>(ctx->objectBase) + n;
}

void WriteTitle(PdfWriter* ctx, const BookmarkEntry& entry) {
  pdfw_puts(ctx, "/Title");
  const std::span<const std::uint8_t> plain(
      reinterpret_cast<const std::uint8_t*>(entry.title.data()), entry.title.size());
  // Without string encryption the title bytes go out unchanged as a literal string.
  if (!pdfw_encrypts_strings(ctx)) {
    pdfw_put_literal(ctx, plain.data(), plain.size());
    pdfw_putc(ctx, ' ');
    return;
  }
  // The whole title is encrypted, a UTF-16 one with its zero bytes.
  const auto object = static_cast<std::int32_t>(FileNumber(ctx, entry.objectNumber));
  // The output is told which object and generation it is writing, and the title is then encrypted
  // with that same number and generation 0.
  ctx->output->objectNumber = object;
  ctx->output->generation = 0;
  const std::vector<std::uint8_t> encrypted = pdfw_encrypt_string(ctx, plain, object, 0);
  pdfw_put_literal(ctx, encrypted.data(), encrypted.size());
  pdfw_putc(ctx, ' ');
}

void WriteBookmark(PdfWriter* ctx, const BookmarkEntry& entry) {
  const std::vector<BookmarkEntry>& rows = ctx->newDocument.bookmarks;
  pdfw_begin_object(ctx, entry.objectNumber);
  pdfw_puts(ctx, " <<");
  // entry.parent is a row index, so the parent's object number is looked up in the table.
  pdfw_printf(ctx, "/Parent %ld 0 R  ",
              FileNumber(ctx, rows[static_cast<std::size_t>(entry.parent)].objectNumber));
  // pagePosition is the page count at the time of adding, used directly as an index into
  // pageObjects; 0, or a value beyond the table, yields -1.
  const auto position = static_cast<std::size_t>(entry.pagePosition);
  const std::int32_t page = entry.pagePosition >= 1 && position < ctx->pageObjects.size()
                                ? ctx->pageObjects[position]
                                : -1;
  // An unknown destination or a missing page is reported and /Dest is left out, but the object is
  // still completed.
  if (entry.destination < 0 ||
      entry.destination >= static_cast<std::int32_t>(kDestinations.size())) {
    pdfw_report(ctx, kWriterErrArgument, "unknown bookmark destination {0:d}", entry.destination);
  } else if (page <= 0) {
    // Added before any page was begun: there is no page to point at.
    pdfw_report(ctx, kWriterErrNesting, "bookmark without a page");
  } else {
    pdfw_printf(ctx, kDestinations[static_cast<std::size_t>(entry.destination)],
                FileNumber(ctx, page));
  }
  WriteTitle(ctx, entry);
  // previous and next already hold table object numbers, not rows, so they are only shifted by
  // objectBase; 0 means no sibling.
  if (entry.previous != 0) pdfw_printf(ctx, "/Prev %ld 0 R  ", FileNumber(ctx, entry.previous));
  if (entry.next != 0) pdfw_printf(ctx, "/Next %ld 0 R  ", FileNumber(ctx, entry.next));
  // firstChild and lastChild are rows; row 0 is the root and never a child, so 0 means no
  // children.
  if (entry.firstChild != 0) {
    pdfw_printf(ctx, "/First %ld 0 R  ",
                FileNumber(ctx, rows[static_cast<std::size_t>(entry.firstChild)].objectNumber));
    pdfw_printf(ctx, "/Last %ld 0 R  ",
                FileNumber(ctx, rows[static_cast<std::size_t>(entry.lastChild)].objectNumber));
  }
  // A closed bookmark writes its count negated: 3 counted descendants become /Count -3.
  if (entry.count != 0) pdfw_printf(ctx, "/Count %d  ", entry.open ? entry.count : -entry.count);
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
}

}  // namespace

std::int32_t pdfw_add_bookmark(PdfWriter* ctx, const char* title, std::int32_t parent,
                               std::int32_t open) {
  if (!pdfw_is_context(ctx)) return 0;
  if (title == nullptr) {
    pdfw_report(ctx, kWriterErrArgument, "bookmark without a title");
    return 0;
  }
  // An empty title is reported, but the bookmark is still added.
  if (*title == '\0') pdfw_report(ctx, kWriterErrArgument, "bookmark with an empty title");
  pdfw_check_scope(ctx, kScopePage, "pdfw_add_bookmark");
  std::vector<BookmarkEntry>& rows = ctx->newDocument.bookmarks;
  // The number of rows other than the root; parent may range from 0 (the root) up to this number.
  const auto count = static_cast<std::int32_t>(rows.empty() ? 0 : rows.size() - 1);
  if (parent < 0 || parent > count) {
    pdfw_report(ctx, kWriterErrArgument, "bookmark parent {0:d} of {1:d}", parent, count);
    parent = 0;  // added under the root all the same
  }
  // The first bookmark creates the root at row 0, open, with its own object number.
  if (rows.empty()) {
    rows.reserve(kInitialBookmarks);
    BookmarkEntry root;
    root.objectNumber = pdfw_alloc_object(ctx);
    root.open = 1;
    rows.push_back(std::move(root));
    if (ctx->newDocument.pageMode == 0)
      ctx->newDocument.pageMode = 2;  // the document opens with its outline
  }

  BookmarkEntry entry;
  entry.title = TitleBytes(title);
  entry.pagePosition = ctx->pageCount;
  entry.destination = ctx->newDocument.bookmarkDestination;
  entry.objectNumber = pdfw_alloc_object(ctx);
  entry.open = open;
  entry.parent = parent;
  const auto row = static_cast<std::int32_t>(rows.size());

  // above and last are references into rows and are used only before the push_back below, which
  // may reallocate the vector.
  BookmarkEntry& above = rows[static_cast<std::size_t>(parent)];
  // Appending after the parent's last child links both ways: the old last gets next and the new
  // entry gets previous, both as object numbers.
  if (above.firstChild != 0) {
    BookmarkEntry& last = rows[static_cast<std::size_t>(above.lastChild)];
    entry.previous = last.objectNumber;
    last.next = entry.objectNumber;
  } else {
    above.firstChild = row;
  }
  above.lastChild = row;
  rows.push_back(std::move(entry));

  // Every open ancestor counts the bookmark; the first closed one stops the count.
  std::int32_t i = parent;
  // For parent row 2 (open) whose parent is row 1 (closed), rows 2 and 1 are each incremented and
  // the walk stops at row 1. A step whose next parent is row 0 ends the loop before row 0 is
  // incremented.
  do {
    BookmarkEntry& node = rows[static_cast<std::size_t>(i)];
    ++node.count;
    if (node.open == 0) break;
    i = node.parent;
  } while (i != 0);
  return row;
}

void pdfw_write_bookmarks(PdfWriter* ctx) {
  std::vector<BookmarkEntry>& rows = ctx->newDocument.bookmarks;
  // The root appears only with the first bookmark, so fewer than two rows means there is nothing
  // to write.
  if (rows.size() < 2) return;
  const BookmarkEntry& root = rows[0];
  pdfw_begin_object(ctx, root.objectNumber);
  pdfw_puts(ctx, " <<");
  if (root.count != 0) pdfw_printf(ctx, "/Count %d ", root.count);
  // The root's first and last children are stored as rows and converted to object numbers here.
  pdfw_printf(ctx, "/First %ld 0 R ",
              FileNumber(ctx, rows[static_cast<std::size_t>(root.firstChild)].objectNumber));
  pdfw_printf(ctx, "/Last %ld 0 R ",
              FileNumber(ctx, rows[static_cast<std::size_t>(root.lastChild)].objectNumber));
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  for (std::size_t i = 1; i < rows.size(); ++i) WriteBookmark(ctx, rows[i]);
}

const std::vector<BookmarkEntry>& pdfw_bookmarks(const PdfWriter* ctx) {
  return ctx->newDocument.bookmarks;
}

void pdfw_write_outlines_ref(PdfWriter* ctx) {
  // Uses the same two-row test as pdfw_write_bookmarks, so the catalog names the root only when it
  // is written.
  if (ctx->newDocument.bookmarks.size() < 2) return;
  pdfw_printf(ctx, "/Outlines %ld 0 R ",
              FileNumber(ctx, ctx->newDocument.bookmarks[0].objectNumber));
}

}  // namespace tv

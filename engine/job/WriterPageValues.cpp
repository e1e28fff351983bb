/*
 * Supplies stamp values from a writer context: the page frame, page number and count, document
 * information and the local clock, each read through pdfw_ queries on the writer. Title, author
 * and subject are read once, at construction, and converted to UTF-8 by PdfTextToUtf8. A negative
 * pageCount_ makes number and count follow the writer's own page count. Otherwise the parsed count
 * is adjusted for pages an update added and for unread page-tree slots.
 */
#include "engine/job/WriterPageValues.h"

#include <algorithm>
#include <utility>

#include "engine/reader/EngineString.h"
#include "engine/reader/PdfTextString.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterQueries.h"

namespace tv {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

void AppendUtf8(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

std::string PdfTextToUtf8(std::string_view bytes) {
  const std::vector<std::uint32_t> units =
      DecodePdfTextString(EngineString(bytes.data(), static_cast<std::int32_t>(bytes.size())));
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    if (IsHighSurrogate(c) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
      // both units are consumed.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || c == 0) {
      c = kReplacement;  // also the undefined PDFDocEncoding bytes
    }
    AppendUtf8(c, out);
  }
  return out;
}

WriterPageValues::WriterPageValues(const PdfWriter& writer, std::int32_t pageCount,
                                   std::string filePath, std::string workPath,
                                   std::vector<std::int32_t> unreadSlots)
    : writer_(writer),
      pageCount_(pageCount),
      unreadSlots_(std::move(unreadSlots)),
      filePath_(std::move(filePath)),
      workPath_(std::move(workPath)) {
  const WriterInfoText slots[] = {kInfoTitle, kInfoAuthor, kInfoSubject};
  for (std::size_t i = 0; i < info_.size(); ++i) {
    const std::string& bytes = pdfw_info_text(&writer, slots[i]);
    // An empty text string leaves the row unset, so DocumentInfo reports it as absent rather than
    // as an empty string.
    if (!bytes.empty()) info_[i] = PdfTextToUtf8(bytes);
  }
}

PageFrame WriterPageValues::Frame() const {
  const WriterPageFrame frame = pdfw_page_frame(&writer_);
  return {frame.x, frame.y, frame.width, frame.height, frame.rotation};
}

std::int32_t WriterPageValues::PageNumber() const {
  if (pageCount_ < 0) return pdfw_page_count(&writer_);
  // Pages an update added before this one count.
  const std::int32_t position = pdfw_update_open_page_position(&writer_);
  const std::int32_t page = position > 0 ? position : pdfw_current_page(&writer_);
  // So do the unread slots before it, as in a viewer (no page is added to
  // a tree with such slots).
  const auto before = std::ranges::lower_bound(unreadSlots_, page) - unreadSlots_.begin();
  return page + static_cast<std::int32_t>(before);
}

std::int32_t WriterPageValues::PageCount() const {
  if (pageCount_ < 0) return pdfw_page_count(&writer_);
  // An update holds the parsed file's pages and those it added; the
  // unread slots stay beside them.
  const std::int32_t shown = pageCount_ + static_cast<std::int32_t>(unreadSlots_.size());
  // While an update is bound, the writer may hold more pages than the parsed count plus slots, so
  // the larger of the two is shown.
  return pdfw_update_bound(&writer_) ? std::max(shown, pdfw_page_count(&writer_)) : shown;
}

std::int32_t WriterPageValues::LinkPageCount() const {
  // Link targets leave out the unread slots, which hold no page read.
  return PageCount() - static_cast<std::int32_t>(unreadSlots_.size());
}

std::optional<std::string_view> WriterPageValues::DocumentInfo(DocumentInfoKey key) const {
  const auto& value = info_[static_cast<std::size_t>(key)];
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

LocalDateTime WriterPageValues::LocalNow() const {
  const platform::LocalTime now = pdfw_clock(&writer_).Now();
  return {now.year, now.month, now.day, now.hour, now.minute, now.second};
}

}  // namespace tv

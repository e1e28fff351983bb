// What stamping reads from the page it is working on: the page frame, the
// page number and count, the document's information and its file, and the
// local time. The writer context provides these for the page it is writing;
// stamping code sees them only through this interface so that it can be
// tested, and the clock pinned, without a writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tv {

// The box a stamp is placed in, in page space: the crop box when the page has
// one, else the media box, each value truncated toward zero. Width and height
// are those of the box as stored, not exchanged for rotated pages.
struct PageFrame {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t width = 594;
  std::int32_t height = 792;
  std::int32_t rotation = 0;  // the page's /Rotate: 0, 90, 180 or 270
};

// A broken-down local time, as a clock on the user's desk shows it.
struct LocalDateTime {
  std::int32_t year = 1970;
  std::int32_t month = 1;  // 1..12
  std::int32_t day = 1;    // 1..31
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
};

// The document information entries the stamp text codes show.
enum class DocumentInfoKey { kTitle, kAuthor, kSubject };

class StampPageValues {
 public:
  virtual ~StampPageValues() = default;

  virtual PageFrame Frame() const = 0;
  // 1-based number of the page being stamped.
  virtual std::int32_t PageNumber() const = 0;
  virtual std::int32_t PageCount() const = 0;
  // The pages a link to a page of the document may name. Links number the
  // pages the stamping reads, as the page selection does: page-tree slots
  // a viewer shows but that hold no page read count in PageCount, not here.
  virtual std::int32_t LinkPageCount() const { return PageCount(); }
  // The entry's bytes as the document holds them, or nullopt when the
  // document has none. The view stays valid while the page is stamped.
  virtual std::optional<std::string_view> DocumentInfo(DocumentInfoKey key) const = 0;
  // The path of the file being written: after a rebuild, the temporary copy.
  virtual std::string_view DocumentFilePath() const = 0;
  // The work file the user chose when the document being written is a
  // rebuilt temporary copy of it; empty when the two are the same file.
  virtual std::string_view WorkFilePath() const = 0;
  // The local time now; read once per expanded text.
  virtual LocalDateTime LocalNow() const = 0;
};

// The path the file name and folder codes show: the user's work file, never
// the name of a temporary copy that only exists while the file is stamped.
std::string_view StampFilePath(const StampPageValues& values);

}  // namespace tv

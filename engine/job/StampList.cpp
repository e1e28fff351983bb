#include "engine/job/StampList.h"

#include <algorithm>
#include <initializer_list>

#include "engine/reader/EngineMemory.h"

namespace tv {
namespace {

// Pixel copies carry this many zero bytes beyond the image, slack for
// readers that fetch a little past the last row.
constexpr std::int64_t kPixelCopySlack = 1024;

}  // namespace

std::optional<PaperSize> PaperSizeFromCode(std::int32_t code) {
  static constexpr PaperSize kSizes[] = {
      {594, 792}, {2380, 3368}, {1684, 2380}, {1190, 1684}, {842, 1190}, {421, 595},
      {297, 421}, {501, 709},   {612, 792},   {612, 1008},  {1224, 792}, {792, 1224},
  };
  if (code < 1 || code > static_cast<std::int32_t>(std::size(kSizes))) return std::nullopt;
  return kSizes[code - 1];
}

void StampList::SetPageSetup(const PageSetup& setup) {
  setup_ = setup;
  // The head becomes the last node: whatever followed it is no longer in the list.
  items_.clear();
}

bool StampList::AddText(const TextStamp& stamp) {
  items_.emplace_back(stamp);
  return true;
}

bool StampList::AddImage(const ImageStamp& stamp) {
  ImageStamp copy;
  if (stamp.source_kind == 0) {
    copy = stamp;
    copy.pixels.clear();  // the copy of a file item owns its path only
  } else {
    // Each factor must be positive: two negative ones would multiply to a
    // size that looks valid.
    if (stamp.width < 1 || stamp.height < 1 || stamp.bytes_per_pixel < 1) return false;
    // Never read past the caller's pixels. Each factor is checked against
    // them before it is multiplied in: three 32-bit sides overflow 64 bits
    // and could wrap to a size the buffer seems to hold.
    const auto available = static_cast<std::int64_t>(stamp.pixels.size());
    std::int64_t length = stamp.width;
    for (const std::int64_t factor :
         {std::int64_t{stamp.height}, std::int64_t{stamp.bytes_per_pixel}}) {
      if (length > available / factor) return false;
      length *= factor;
    }
    if (length > available) return false;
    CheckArraySize(length + kPixelCopySlack, 1);
    copy = stamp;
    copy.path.clear();
    copy.pixels.assign(stamp.pixels.begin(), stamp.pixels.begin() + length);
    copy.pixels.resize(static_cast<std::size_t>(length + kPixelCopySlack), 0);
  }
  items_.emplace_back(std::move(copy));
  return true;
}

bool StampList::AddLine(const LineStamp& stamp) {
  items_.emplace_back(stamp);
  return true;
}

bool StampList::AddTextBlock(const TextBlockItem& item) {
  items_.emplace_back(item);
  return true;
}

std::int32_t StampList::PageWidth(std::int32_t value) {
  const std::optional<PaperSize> paper = PaperSizeFromCode(setup_.paper_code);
  if (value < 1) return paper ? paper->width : setup_.width;
  if (paper && setup_.height < 1) setup_.height = paper->height;
  setup_.paper_code = 0;
  setup_.width = value;
  return value;
}

std::int32_t StampList::PageHeight(std::int32_t value) {
  const std::optional<PaperSize> paper = PaperSizeFromCode(setup_.paper_code);
  if (value < 1) return paper ? paper->height : setup_.height;
  if (paper && setup_.width < 1) setup_.width = paper->width;
  setup_.paper_code = 0;
  setup_.height = value;
  return value;
}

std::int32_t StampList::NormalizeRotation(std::int32_t value) {
  if (value > 0) setup_.rotation = value;
  const std::int32_t r = ((setup_.rotation % 360) + 360) % 360;
  std::int32_t snapped = 0;
  if (r <= 45) {
    snapped = 0;
  } else if (r <= 135) {
    snapped = 90;
  } else if (r <= 225) {
    snapped = 180;
  } else if (r <= 315) {
    snapped = 270;
  }
  setup_.rotation = snapped;
  return snapped;
}

}  // namespace tv

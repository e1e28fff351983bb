// What the application hands to a stamp job: a page setup and the stamps to
// draw, in drawing order. Adding a record copies it with its texts, so the
// caller's records stay its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/job/StampRecords.h"

namespace tv {

class StampJob;

struct PageSetup {
  std::int32_t paper_code = 1;  // 0: width and height below; 1..12: PaperSizeFromCode
  std::int32_t width = 594;     // points
  std::int32_t height = 792;    // points
  std::int32_t rotation = 0;    // degrees
  std::array<std::int32_t, 4> margins = {64, 64, 64, 64};  // carried, read by nothing
  std::int32_t last_value = 4;                             // carried, read by nothing
};

struct PaperSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The fixed sizes of paper codes 1..12; nullopt for any other code.
[[nodiscard]] std::optional<PaperSize> PaperSizeFromCode(std::int32_t code);

// Kinds of the list's items.
enum StampItemKind : std::int32_t {
  kTextItem = 0,
  kImageItem = 1,
  kLineItem = 2,
  kTextBlockItem = 3,
};

class StampListNode {
 public:
  using Item = std::variant<TextStamp, ImageStamp, LineStamp, TextBlockItem>;

  explicit StampListNode(Item item) : item_(std::move(item)) {}

  // The kind of a node is the index of its item's type.
  static_assert(std::is_same_v<std::variant_alternative_t<kTextItem, Item>, TextStamp>);
  static_assert(std::is_same_v<std::variant_alternative_t<kImageItem, Item>, ImageStamp>);
  static_assert(std::is_same_v<std::variant_alternative_t<kLineItem, Item>, LineStamp>);
  static_assert(std::is_same_v<std::variant_alternative_t<kTextBlockItem, Item>, TextBlockItem>);

  StampItemKind Kind() const { return static_cast<StampItemKind>(item_.index()); }
  // Null when the node holds another kind.
  const TextStamp* Text() const { return std::get_if<TextStamp>(&item_); }
  const ImageStamp* Image() const { return std::get_if<ImageStamp>(&item_); }
  const LineStamp* Line() const { return std::get_if<LineStamp>(&item_); }
  const TextBlockItem* TextBlock() const { return std::get_if<TextBlockItem>(&item_); }

 private:
  Item item_;
};

class StampList {
 public:
  StampList() = default;
  explicit StampList(const PageSetup& setup) : setup_(setup) {}

  // Replaces the page setup and empties the list.
  void SetPageSetup(const PageSetup& setup);
  const PageSetup& GetPageSetup() const { return setup_; }

  // Each appends a copy of the record and its texts; true when added.
  [[nodiscard]] bool AddText(const TextStamp& stamp);
  // Refuses (false, nothing added) a pixel image whose size is not a
  // positive width x height x bytes per pixel that the given pixels cover.
  [[nodiscard]] bool AddImage(const ImageStamp& stamp);
  [[nodiscard]] bool AddLine(const LineStamp& stamp);
  [[nodiscard]] bool AddTextBlock(const TextBlockItem& item);

  // The items after the head node, in drawing order (the order of adding).
  const std::vector<StampListNode>& Items() const { return items_; }

  // value < 1 reads the page width: the paper code's width, else the stored
  // width. value >= 1 sets it: the list leaves its paper code (keeping the
  // code's height when no height is stored) and returns value.
  std::int32_t PageWidth(std::int32_t value);
  // The same for the height.
  std::int32_t PageHeight(std::int32_t value);
  // value > 0 replaces the stored rotation; the stored rotation is then
  // brought into 0..359 and snapped to the nearest quarter turn (ties to
  // the smaller one), stored and returned.
  std::int32_t NormalizeRotation(std::int32_t value);

  // A page-copy request names the stamp job holding the page and its
  // 1-based number; an ordinary list has no source.
  void SetPageCopySource(StampJob* job, std::int32_t page) {
    source_job_ = job;
    source_page_ = page;
  }
  StampJob* SourceJob() const { return source_job_; }
  std::int32_t SourcePage() const { return source_page_; }

 private:
  PageSetup setup_;
  std::vector<StampListNode> items_;
  StampJob* source_job_ = nullptr;  // not owned
  std::int32_t source_page_ = 0;
};

}  // namespace tv

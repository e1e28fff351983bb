#include "engine/writer/PageListAgreement.h"

#include <algorithm>
#include <cstddef>

namespace tv {

namespace {

// The slots in tree order: each page's object number, 0 for a slot that
// holds no object (an unread slot, a page written inline).
std::vector<std::int32_t> Slots(const PageTreeReading& reading) {
  std::vector<std::int32_t> slots;
  slots.reserve(reading.pages.size() + reading.unreadSlots.size());
  std::size_t nextUnread = 0;
  const auto unreadBefore = [&](std::size_t page) {
    for (; nextUnread < reading.unreadSlots.size() &&
           static_cast<std::size_t>(std::max(reading.unreadSlots[nextUnread], 0)) <= page;
         ++nextUnread) {
      slots.push_back(0);
    }
  };
  for (std::size_t page = 0; page < reading.pages.size(); ++page) {
    unreadBefore(page);
    slots.push_back(std::max(reading.pages[page], 0));
  }
  // The slots after the last page, and any that name a page past it.
  for (; nextUnread < reading.unreadSlots.size(); ++nextUnread) slots.push_back(0);
  return slots;
}

}  // namespace

std::optional<std::int32_t> pdfw_first_page_difference(const PageTreeReading& walk,
                                                       const PageTreeReading& reader) {
  const std::vector<std::int32_t> a = Slots(walk);
  const std::vector<std::int32_t> b = Slots(reader);
  const auto [left, right] = std::ranges::mismatch(a, b);
  if (left == a.end() && right == b.end()) return std::nullopt;
  return static_cast<std::int32_t>(left - a.begin()) + 1;
}

}  // namespace tv

// Whether two readings of a page tree show the same pages: the raw update's
// own walk of the tree's text (RawPages.h) and the reader's. Each gives the
// page objects it read, in page order, and the slots where other readers
// show a page it has no object for (a kid naming nothing, a page written
// inline), each as the number of pages read before it. The raw update
// stamps the reader's pages, in the reader's order and count: where its
// walk finds others it stamps no page.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tv {

// A reading of the tree: its page objects (a negative number for a page
// that has none, written inline) and its unread slots.
struct PageTreeReading {
  const std::vector<std::int32_t>& pages;
  const std::vector<std::int32_t>& unreadSlots;
};

// The first slot (from 1, pages and unread slots counted alike) where the
// two readings differ, the one past the shorter's end when one has more;
// nothing when they show the same pages.
std::optional<std::int32_t> pdfw_first_page_difference(const PageTreeReading& walk,
                                                       const PageTreeReading& reader);

}  // namespace tv

/*
 * Keeps one process-wide, lock-guarded table that turns writer pointers into small integer handles
 * and back. Register fills the lowest empty row and returns its index plus one, so 0 can mean
 * failure. Lookup and release reject values outside 1..kMaxWriterHandles before taking the lock.
 * Release returns 1 for any in-range handle, whether it was taken or free.
 */
#include "engine/job/WriterHandles.h"

#include <array>
#include <mutex>

namespace tv {

namespace {

struct HandleTable {
  std::mutex lock;
  std::array<PdfWriter*, kMaxWriterHandles> writers{};  // handle n in row n - 1
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

bool InRange(std::int32_t handle) { return handle >= 1 && handle <= kMaxWriterHandles; }

}  // namespace

std::int32_t pdfw_handle_register(PdfWriter* writer) {
  if (writer == nullptr) return 0;
  HandleTable& table = Table();
  const std::lock_guard<std::mutex> guard(table.lock);
  for (std::size_t row = 0; row < table.writers.size(); ++row) {
    if (table.writers[row] == nullptr) {
      table.writers[row] = writer;
      // Row 0 gives handle 1, and row 1022 gives handle 1023.
      return static_cast<std::int32_t>(row + 1);
    }
  }
  return 0;
}

PdfWriter* pdfw_handle_lookup(std::int32_t handle) {
  if (!InRange(handle)) return nullptr;
  HandleTable& table = Table();
  const std::lock_guard<std::mutex> guard(table.lock);
  return table.writers[static_cast<std::size_t>(handle - 1)];
}

int pdfw_handle_release(std::int32_t handle) {
  if (!InRange(handle)) return 0;
  HandleTable& table = Table();
  const std::lock_guard<std::mutex> guard(table.lock);
  table.writers[static_cast<std::size_t>(handle - 1)] = nullptr;
  return 1;
}

}  // namespace tv

// The process's table of small integer handles (1 to 1023) that name writer
// contexts for the handle-based interface. Guarded by a lock: handles may be
// registered and released from several threads.
#pragma once

#include <cstdint>

#include "engine/writer/PdfWriter.h"

namespace tv {

inline constexpr std::int32_t kMaxWriterHandles = 1023;

// The lowest free handle, now naming the writer; 0 when every one is taken
// (or the writer is null).
std::int32_t pdfw_handle_register(PdfWriter* writer);
// The writer a handle names; null for 0, values above kMaxWriterHandles and free handles.
PdfWriter* pdfw_handle_lookup(std::int32_t handle);
// Frees the handle: 1, or 0 for a value outside 1..kMaxWriterHandles.
int pdfw_handle_release(std::int32_t handle);

}  // namespace tv

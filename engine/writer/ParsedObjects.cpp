#include "engine/writer/ParsedObjects.h"

#include <algorithm>

namespace tv {

void pdfw_add_unique_id(PdfWriter* ctx, std::int32_t number) {
  // The list ends at its first -1; the rows after it are room.
  std::vector<std::int32_t>& list = ctx->rewrittenObjects;
  auto free = std::find(list.begin(), list.end(), -1);
  if (std::find(list.begin(), free, number) != free) return;
  if (free == list.end()) {
    const std::size_t used = list.size();
    list.resize(std::max<std::size_t>(used * 2, 16), -1);
    free = list.begin() + static_cast<std::ptrdiff_t>(used);
  }
  *free = number;
}

}  // namespace tv

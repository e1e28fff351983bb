#include "engine/reader/CrossRefTable.h"

namespace tv {

PdfObject CrossRefTable::Fetch(std::int32_t number, std::int32_t /*generation*/,
                               std::int32_t /*depth*/) const {
  if (number < 0 || number >= size_) return PdfObject::MakeNull();
  return PdfObject::MakeNull();
}

bool CrossRefTable::FindStreamEnd(std::int64_t /*position*/, std::int64_t& /*stream_end*/) const {
  return false;
}

}  // namespace tv

// The reader's abstract byte stream. File, memory and sub-range streams and
// every decoder derive from it; PdfObject values of kind stream share one
// through its reference count.
#pragma once

#include "engine/reader/RefCounted.h"

namespace tv {

class DataStream : public RefCounted {
 public:
  ~DataStream() override = default;
};

}  // namespace tv

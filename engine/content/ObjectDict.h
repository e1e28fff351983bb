// The dictionary that describes a resource written either as a dictionary
// or as a stream (patterns, shadings and functions may be either).
#pragma once

#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

// The object's own dictionary or its stream's; null for anything else.
inline const PdfDict* DictionaryOf(const PdfObject& object) {
  if (object.IsDict()) return object.GetDict();
  if (object.IsStream()) return object.GetStream()->GetStreamDict();
  return nullptr;
}

}  // namespace tv

// How the raw road reads the objects of its input: each as the reader
// reads it, from the offset the scan recorded for its number
// (pdfw_raw_load_object, RawUpdate.h).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/writer/InputObjects.h"
#include "engine/writer/ObjectText.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// Input object `number` as pdfw_raw_load_object reads it, as a loader of
// input objects.
WriterObjectLoader pdfw_raw_object_loader(PdfWriter* ctx);

}  // namespace tv

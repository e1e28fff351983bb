// How the raw road reads the objects of its input: the raw scanner's window
// is loaded at the offset the scan recorded for the number (InputObjects.h
// holds the tables), and the object's text is copied from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/writer/InputObjects.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// The text of input object `number` from its recorded offset through its
// "endobj", within one window of kScanWindowSize bytes (to the window's end
// when no "endobj" follows within it); nothing when the number has no offset
// or nothing is read there. The scan of the file itself reads its objects
// with pdfw_raw_load_object (RawUpdate.h), which checks the header.
std::optional<std::string> pdfw_raw_object_text(PdfWriter* ctx, std::int32_t number);

// pdfw_raw_object_text as a loader of input objects.
WriterObjectLoader pdfw_raw_object_loader(PdfWriter* ctx);

}  // namespace tv

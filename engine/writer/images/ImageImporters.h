// The four image importers behind pdfw_open_image, and what they share:
// each reads its file, fills the slot, writes the XObject and returns the
// slot index, or returns -1 having written nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "engine/writer/PdfWriter.h"

namespace tv {

// Declared in ImageSlots.h, whose table calls the importers.
struct WriterImageSlot;

std::int32_t pdfw_open_jpeg(PdfWriter* ctx, std::int32_t slot, const char* fileName,
                            const char* option, std::int32_t parameter);
std::int32_t pdfw_open_gif(PdfWriter* ctx, std::int32_t slot, const char* fileName,
                           const char* option, std::int32_t parameter);
std::int32_t pdfw_open_png(PdfWriter* ctx, std::int32_t slot, const char* fileName,
                           const char* option, std::int32_t parameter);
std::int32_t pdfw_open_tiff(PdfWriter* ctx, std::int32_t slot, const char* fileName,
                            const char* option, std::int32_t parameter);

// The JPEG marker readers.
// The next two bytes as a big-endian value; -1 at the end of the file.
std::int32_t pdfw_jpeg_read_u16(std::FILE* file);
// The next marker code; 256 at the end of the file.
std::int32_t pdfw_jpeg_next_marker(std::FILE* file);

namespace image_import {

// The option keyword, an empty text for none.
inline std::string_view Option(const char* option) {
  return option != nullptr ? std::string_view(option) : std::string_view();
}

// True when the handle names a slot in use that can serve as an explicit
// mask: one strip, an image mask.
bool IsMaskHandle(PdfWriter* ctx, std::int32_t handle);

// Takes the mask of the option "masked" into the slot: a negative handle
// means none. False (reported) when the handle names no usable mask.
bool TakeMask(PdfWriter* ctx, WriterImageSlot& slot, std::int32_t handle);

// True when the parameter of "colorize" names a row of the colour-space
// table; reported otherwise.
bool IsColorizeRow(PdfWriter* ctx, std::int32_t row);

// The size of an open file, -1 when it cannot be told.
std::int64_t FileSize(std::FILE* file);

// Marks the slot in use, takes the file name and writes the XObject.
void WriteSlot(PdfWriter* ctx, std::int32_t slot, const char* fileName);

}  // namespace image_import

}  // namespace tv

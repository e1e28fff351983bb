/*
 * Helpers the image importers share: checking and taking the mask of the option "masked", checking
 * a colorize row, measuring an open file, and marking a filled slot in use before its XObject is
 * written. TakeMask and WriteSlot change the slot; the others only read and report.
 */
#include <cstdio>

#include "engine/reader/EngineError.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/images/ImageImporters.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv::image_import {

bool IsMaskHandle(PdfWriter* ctx, std::int32_t handle) {
  const WriterImageSlot* mask = pdfw_image_slot(ctx, handle);
  // pdfw_image_slot gives null for a handle out of range or not in use, so such a handle is no
  // mask.
  return mask != nullptr && mask->strips == 1 && mask->colorSpace == kImageMaskSpace;
}

bool TakeMask(PdfWriter* ctx, WriterImageSlot& slot, std::int32_t handle) {
  if (handle < 0) {
    slot.mask = -1;
    slot.maskEntry = -1;
    return true;
  }
  if (!IsMaskHandle(ctx, handle)) {
    pdfw_report(ctx, kWriterErrArgument, "image {0:d} cannot serve as a mask", handle);
    return false;
  }
  slot.mask = handle;
  // The mask is also remembered by its XObject entry, from which the image's /Mask reference is
  // written.
  slot.maskEntry = pdfw_image_slot(ctx, handle)->xobjectEntry;
  return true;
}

bool IsColorizeRow(PdfWriter* ctx, std::int32_t row) {
  if (row >= 0 && static_cast<std::size_t>(row) < ctx->colorSpaces.size()) return true;
  pdfw_report(ctx, kWriterErrArgument, "colour space {0:d} for colorize does not exist", row);
  return false;
}

std::int64_t FileSize(std::FILE* file) {
  const off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(file);
  // The position is restored, so a file can be measured in the middle of reading; any failed seek
  // gives -1.
  if (fseeko(file, here, SEEK_SET) != 0) return -1;
  return size;
}

void WriteSlot(PdfWriter* ctx, std::int32_t slot, const char* fileName) {
  WriterImageSlot& image = ctx->images->slots[static_cast<std::size_t>(slot)];
  // Set before writing; pdfw_write_image_xobject is called with first as 1, so palette and
  // colour-space objects are allocated.
  image.inUse = 1;
  image.fileName = fileName;
  pdfw_write_image_xobject(ctx, slot, 1);
}

}  // namespace tv::image_import

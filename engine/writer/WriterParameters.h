// The writer's named numeric parameters: a fixed table of every name the
// writer knows, with whether it takes an index and where it may be used, and
// the operations that set and read them.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/writer/PdfWriter.h"

namespace tv {

struct WriterParameter {
  const char* name;
  std::int32_t indexFree;  // 1: takes no index; 0: the index names a font slot or image
  std::int32_t getScopes;
  std::int32_t setScopes;
};

// Index of the row named exactly so, or -1.
int pdfw_find_parameter(const char* name);
const WriterParameter& pdfw_parameter_row(int index);
int pdfw_parameter_count();

void pdfw_set_value(PdfWriter* ctx, const char* name, float value);
float pdfw_get_value(PdfWriter* ctx, const char* name, float index);
// What a page parameter stored for the open page: "pagewidth", "pageheight",
// "duration" or a box corner ("CropBox.llx" ...); 0 for any other name.
float pdfw_page_value(const PdfWriter* ctx, std::string_view name);
// kind 1: "imagewidth", 2: "imageheight" of the image handle; -1 for other kinds.
float pdfw_get_value_by_handle(PdfWriter* ctx, int kind, std::int32_t handle);
// Reports a page value that needs a newer PDF level or is not positive; the
// value is returned for the caller to store all the same.
float pdfw_check_page_value(PdfWriter* ctx, const char* name, float value,
                            std::int32_t neededLevel);

}  // namespace tv

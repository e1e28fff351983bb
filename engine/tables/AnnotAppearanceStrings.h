// Texts of an annotation appearance module that the system does not contain:
// keys and names of annotation, widget and form field dictionaries, content
// fragments of appearance streams and the module's messages. Keys are stored
// without the slash of a PDF name. No code reads them.
#pragma once

#include <cstddef>

#include "engine/tables/TextSet.h"

namespace tv {

inline constexpr std::size_t kAnnotAppearanceStringCount = 167;

extern const TextSet<kAnnotAppearanceStringCount> AnnotAppearanceStrings;

}  // namespace tv

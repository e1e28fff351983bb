// Plain records of a raw update's page list, held by the writer context.
#pragma once

#include <string>

namespace tv {

// What a page of a raw-scanned file takes from the page-tree nodes above
// it: each value as the nearest node that has the key gives it (empty when
// none does). Pages under the same node share one record.
struct RawInheritedValues {
  std::string mediaBox;   // an array text, a reference resolved
  std::string cropBox;    // the same
  std::string rotate;     // a number text
  std::string resources;  // a dictionary text, or a reference "n g R"
};

}  // namespace tv

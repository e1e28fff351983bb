// What a page of the parsed file inherits from the page-tree nodes above
// it, as those nodes hold it: a page written again under a new parent must
// hold these values itself.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/reader/PdfObject.h"
#include "engine/reader/PdfPage.h"
#include "engine/writer/NodeGeometry.h"

namespace tv {

class CrossRefTable;
class PdfDict;

// The values a page takes from the nearest node above it that has each.
// The walk reads objects, not text: strings inside the resources are
// encrypted again for the page they are written into.
struct InheritedPageValues {
  // The media box, with the text of its numbers as the node writes them
  // ("[ 0 0 612 792 ] "); empty text when no node holds a box of plain
  // numbers in order.
  PdfBox mediaBox;
  std::string mediaBoxText;
  // The resources as the node holds them (a reference stays a reference);
  // null when no node holds a dictionary.
  PdfObject resources = PdfObject::MakeNull();
  // The boxes as the nodes hold them.
  NodeGeometry geometry;
};

// One walk up a page's /Parent chain, with one bound and one loop check,
// for every value a page inherits. Remembered per node: the pages under
// one node, and the nodes under one node, walk it once.
class PageTreeInheritance {
 public:
  // What `page` inherits from its parents in `table`.
  const InheritedPageValues& Of(const CrossRefTable& table, const PdfDict& page);

 private:
  std::unordered_map<std::int32_t, InheritedPageValues> byNode_;
};

}  // namespace tv

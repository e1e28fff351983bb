// The boxes and rotation of a page of the parsed file written again: what it
// holds itself, and what it inherited from its page-tree nodes, which it
// must hold itself under a new parent.
#pragma once

#include <string>
#include <string_view>

#include "engine/reader/PdfPage.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

class CrossRefTable;
class PdfDict;
class PdfObject;

// The boxes and rotation a page written again takes along: entries of its
// own that the reader could not use give way to what it inherited, and
// those it lacks are added, so that it keeps them under any parent. A
// rotation is written as the page, or the node it inherits from, holds it.
class PageGeometry {
 public:
  PageGeometry(PdfWriter* ctx, const CrossRefTable& table, const PdfDict& page,
               const PageAttributes& inherited)
      : ctx_(ctx), table_(table), page_(page), inherited_(inherited) {}

  // Appends the value of the page's entry `key`.
  void AppendEntry(std::string_view key, const PdfObject& value, std::string& text);

  // Appends the entries the page did not have.
  void AppendMissing(std::string& text) const;

 private:
  // The inherited media box, with the numbers of the node that holds it.
  void AppendInheritedMediaBox(std::string& text) const;

  PdfWriter* ctx_;
  const CrossRefTable& table_;
  const PdfDict& page_;
  const PageAttributes& inherited_;
  bool mediaBox_ = false;
  bool cropBox_ = false;
  bool rotate_ = false;
};

}  // namespace tv

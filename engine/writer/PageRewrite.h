// The steps both update roads take to rewrite a page of the file they
// append to, whether the page comes as a parsed dictionary (the parsed
// update) or as the text of its object (the raw update): the page's frame,
// the streams opened around its old content, its new /Contents array, the
// merge of what the drawing used into its resources, and the page's end.
//
// What stays with each road: how the old content and resources are read
// (the reader's objects, or the input's text), the inherited values (the
// parsed road has them from the reader's page attributes and only looks up
// how a node wrote its media box; the raw road has no reader and carries
// them down its own walk of the tree), and how the page object is written
// again (entry by entry from the parsed dictionary, or edited in place in
// the input's text, whose spacing it keeps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/reader/NumberCasts.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"

namespace tv {

// The page's frame from its box, corners in either order as given (lower
// left first for a box the caller ordered): the page's origin and size in
// whole points, held within the 32-bit range, and its exact size. Inline:
// every rewritten page sets one.
inline void SetRewrittenPageFrame(PdfWriter* ctx, double x1, double y1, double x2, double y2) {
  ctx->pageX = TruncateToInt32(x1);
  ctx->pageY = TruncateToInt32(y1);
  ctx->pageWidth = TruncateToInt32(x2 - x1);
  ctx->pageHeight = TruncateToInt32(y2 - y1);
  ctx->pageBoxWidth = static_cast<float>(x2 - x1);
  ctx->pageBoxHeight = static_cast<float>(y2 - y1);
}

// Opens the page for drawing, once its state and frame are set: a stream
// holding "q", placed before the old content, one holding a line end and
// "Q", after it, and the stream the drawing goes to, left open (after the
// old content).
void OpenRewrittenPageStreams(PdfWriter* ctx);

// How a road writes the elements of an array: the parsed road follows
// every element with one blank, the raw road puts a blank on both sides of
// each new one, between the brackets it keeps tight, as the input's
// arrays are edited in place.
struct ArrayStyle {
  std::string_view open;
  std::string_view elementLead;
  std::string_view close;
};
inline constexpr ArrayStyle kParsedArrayStyle{"[ ", "", "] "};
inline constexpr ArrayStyle kRawArrayStyle{"[", " ", "]"};

// The page's new /Contents array: the streams tagged with a layer (the
// "q" stream and those placed before) first, then the old content's
// elements as given, then the untagged streams. Inline, with the road's
// style known where it is built: every page builds one.
template <const ArrayStyle& kStyle>
std::string NewContentsArray(const PdfWriter* ctx, std::string_view old) {
  constexpr std::size_t kReferenceBytes = 16;  // "123456 0 R " and some
  std::string text;
  text.reserve(old.size() + (ctx->contentStreams.size() + 1) * kReferenceBytes);
  text += kStyle.open;
  auto streams = [&](bool before) {
    for (std::size_t i = 0; i < ctx->contentStreams.size(); ++i) {
      const bool tagged = i < ctx->contentLayers.size() && ctx->contentLayers[i] != 0;
      if (tagged == before) {
        if constexpr (!kStyle.elementLead.empty()) text += kStyle.elementLead;
        AppendReference(text, static_cast<long long>(ctx->objectBase) + ctx->contentStreams[i], 0);
      }
    }
  };
  streams(true);
  text += old;
  streams(false);
  text += kStyle.close;
  return text;
}

// Merges what the open page's drawing used into a resources dictionary text,
// in the order procedure sets, fonts, colour spaces, patterns, images; an
// indirect /XObject dictionary is read through `loader`. False, with the
// rest left unmerged, when one of them cannot be merged (a text without a
// complete dictionary, an indirect dictionary of the page's that cannot be
// read): the page would not show what was drawn on it.
bool MergeDrawnResources(PdfWriter* ctx, EditedText& resources, const WriterObjectLoader& loader);

// The resources the open page's drawing used, as a resources dictionary
// names them ("<< /Font << /name n 0 R >> ... >>"), marks kept: what its
// merges are to add. Empty when it used none.
std::string DrawnResources(PdfWriter* ctx);

// The page's end, once its object and links are written: back in the
// document's scope, flushed when the output asks for it.
void CloseRewrittenPage(PdfWriter* ctx);

}  // namespace tv

/*
 * Builds the page tree over context-local object numbers, which pdfw_file_number offsets by
 * objectBase. While pages are written, pdfw_next_page_parent counts them into groups of ten and
 * allocates one leaf object per group in leafTable. At the end, pdfw_write_page_tree recurses over
 * those leaves, writing each subtree's nodes before the node above them, and pdfw_write_pages_node
 * emits each /Pages dictionary.
 */
#include "engine/writer/PageTree.h"

#include <algorithm>
#include <vector>

#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

// Pages per leaf; the tree also limits every inner node to ten kids.
constexpr std::int32_t kPagesPerLeaf = 10;

// Reuses the leaf numbered for this group when one was counted (positive); otherwise allocates a
// new object, so every leaf written has a number.
std::int32_t LeafAt(PdfWriter* ctx, std::span<const std::int32_t> leaves, std::size_t index) {
  return index < leaves.size() && leaves[index] > 0 ? leaves[index] : pdfw_alloc_object(ctx);
}

}  // namespace

// For example, objectBase 100 and n 5 give 105.
long long pdfw_file_number(const PdfWriter* ctx, std::int32_t n) {
  return static_cast<long long>(ctx->objectBase) + n;
}

// Row 0 of the page table is skipped. The count is clamped to 0 and to the rows available: a table
// of 5 rows with pageCount 10 yields pages 1 to 4.
std::span<const std::int32_t> pdfw_counted_pages(const PdfWriter* ctx) {
  const std::span<const std::int32_t> table(ctx->pageObjects);
  if (table.empty()) return {};
  const auto count = static_cast<std::size_t>(std::max(ctx->pageCount, 0));
  return table.subspan(1, std::min(count, table.size() - 1));
}

std::int32_t pdfw_pages_in_leaf(const PdfWriter* ctx) { return ctx->pagesInGroup; }

// When the newest leaf holds ten pages, the next group starts. leafTable grows by doubling (at
// least 16 rows) until it has the group's row, and that leaf gets a new object. For example, the
// 11th page moves leafGroup to 1 and allocates leafTable[1]. The first call finds pagesInGroup 0,
// raises it to 1, and the lines below create leaf 0.
std::int32_t pdfw_next_page_parent(PdfWriter* ctx) {
  if (ctx->pagesInGroup == kPagesPerLeaf) {
    ++ctx->leafGroup;
    while (static_cast<std::size_t>(ctx->leafGroup) >= ctx->leafTable.size()) {
      ctx->leafTable.resize(std::max<std::size_t>(ctx->leafTable.size() * 2, 16), 0);
    }
    ctx->leafTable[static_cast<std::size_t>(ctx->leafGroup)] = pdfw_alloc_object(ctx);
    ctx->pagesInGroup = 1;
  } else {
    ++ctx->pagesInGroup;
  }
  if (ctx->leafTable.empty()) ctx->leafTable.resize(16, 0);
  if (ctx->leafGroup == 0 && ctx->leafTable[0] == 0) ctx->leafTable[0] = pdfw_alloc_object(ctx);
  return ctx->leafTable[static_cast<std::size_t>(ctx->leafGroup)];
}

// Counts one page, then returns the leaf for position i, i / 10 (i = 23 gives leaf 2). It falls
// back to leaf 0 when that row is unset; the count just made guarantees leaf 0 exists.
std::int32_t pdfw_page_parent(PdfWriter* ctx, std::int32_t i) {
  pdfw_next_page_parent(ctx);
  const auto leaf = static_cast<std::size_t>(std::max(i, 0) / kPagesPerLeaf);
  return leaf < ctx->leafTable.size() && ctx->leafTable[leaf] > 0 ? ctx->leafTable[leaf]
                                                                  : ctx->leafTable[0];
}

// The parent is written as given, already a file number, and only when it is not negative. Kids
// are converted from context-local numbers, and any kid without a generation entry gets 0.
void pdfw_write_pages_node(PdfWriter* ctx, std::int32_t node, PageTreeParent parent,
                           std::span<const std::int32_t> kids, std::int32_t pageCount,
                           std::span<const std::int32_t> kidGenerations) {
  pdfw_begin_object(ctx, node);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Pages ");
  pdfw_printf(ctx, "/Count %d ", pageCount);
  if (parent.number >= 0) {
    pdfw_printf(ctx, "/Parent %ld %ld R ", static_cast<long long>(parent.number),
                static_cast<long long>(parent.generation));
  }
  pdfw_puts(ctx, "/Kids[");
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const std::int32_t generation = i < kidGenerations.size() ? kidGenerations[i] : 0;
    pdfw_printf(ctx, "%ld %ld R ", pdfw_file_number(ctx, kids[i]), generation);
  }
  pdfw_puts(ctx, "]");
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
}

// n is clamped to the pages given. Ten or fewer pages form a single leaf node. Above that, an
// inner node takes subtrees of the largest power of ten under n. For n = 250 the size is 100,
// giving kids of 100, 100 and 50 pages, and each 100 splits into ten leaves of ten.
std::int32_t pdfw_write_page_tree(PdfWriter* ctx, PageTreeParent parent,
                                  std::span<const std::int32_t> leaves,
                                  std::span<const std::int32_t> pages, std::int32_t n,
                                  std::span<const std::int32_t> pageGenerations) {
  n = std::clamp(n, 0, static_cast<std::int32_t>(pages.size()));
  if (n <= kPagesPerLeaf) {
    const std::int32_t node = LeafAt(ctx, leaves, 0);
    const auto count = static_cast<std::size_t>(n);
    pdfw_write_pages_node(ctx, node, parent, pages.first(count), n,
                          pageGenerations.first(std::min(count, pageGenerations.size())));
    return node;
  }
  const std::int32_t node = pdfw_alloc_object(ctx);
  // Subtrees of the largest power of ten below n pages (at least ten), so
  // that no node has more than ten kids.
  std::int32_t size = kPagesPerLeaf;
  while (static_cast<std::int64_t>(size) * 10 < n) size *= 10;
  std::vector<std::int32_t> kids;
  for (std::int32_t first = 0; first < n; first += size) {
    const std::int32_t count = std::min(size, n - first);
    // Leaves hold ten consecutive pages each, so a subtree starting at page 100 takes its leaves
    // from leaf 10 onward.
    const auto leafIndex = static_cast<std::size_t>(first / kPagesPerLeaf);
    const std::span<const std::int32_t> subLeaves =
        leafIndex < leaves.size() ? leaves.subspan(leafIndex) : std::span<const std::int32_t>();
    const auto at = static_cast<std::size_t>(first);
    const std::span<const std::int32_t> subGenerations =
        at < pageGenerations.size() ? pageGenerations.subspan(at) : std::span<const std::int32_t>();
    kids.push_back(pdfw_write_page_tree(ctx, {pdfw_file_number(ctx, node)}, subLeaves,
                                        pages.subspan(at), count, subGenerations));
  }
  // The inner node is written after its kids. Its kids are newly allocated objects, so their
  // generations default to 0.
  pdfw_write_pages_node(ctx, node, parent, kids, n);
  return node;
}

// The added pages hang under the input's existing pages root, which keeps its generation from the
// input file.
std::int32_t pdfw_write_page_tree_update(PdfWriter* ctx) {
  const std::int32_t root = ctx->target.pagesRootObject;
  return pdfw_write_page_tree(ctx, {root, pdfw_input_generation(ctx, root)}, ctx->leafTable,
                              pdfw_counted_pages(ctx), ctx->pageCount);
}

}  // namespace tv

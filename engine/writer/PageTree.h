// The page tree every document kind shares: pages are counted into leaves
// of ten as they are written, and the tree over the leaves is written at
// the document's end.
#pragma once

#include <cstdint>
#include <span>

#include "engine/writer/PdfWriter.h"

namespace tv {

// The file's object number of context-local object n.
long long pdfw_file_number(const PdfWriter* ctx, std::int32_t n);
// Pages 1 .. page count of the page table.
std::span<const std::int32_t> pdfw_counted_pages(const PdfWriter* ctx);

// The node above the top node of a tree: the file's number (-1 for none:
// the top node is a root) and generation.
struct PageTreeParent {
  std::int64_t number = -1;
  std::int32_t generation = 0;
};

// Writes the page tree over n pages (context-local numbers) whose leaves,
// one per group of ten, are numbered already; returns the top node's
// context-local number.
// pageGenerations, when not empty, holds the generation of each page
// (objects of a parsed file keep theirs); pages are generation 0 otherwise.
std::int32_t pdfw_write_page_tree(PdfWriter* ctx, PageTreeParent parent,
                                  std::span<const std::int32_t> leaves,
                                  std::span<const std::int32_t> pages, std::int32_t n,
                                  std::span<const std::int32_t> pageGenerations = {});
// The tree of the pages an update added, under the old root.
std::int32_t pdfw_write_page_tree_update(PdfWriter* ctx);
void pdfw_write_pages_node(PdfWriter* ctx, std::int32_t node, PageTreeParent parent,
                           std::span<const std::int32_t> kids, std::int32_t pageCount,
                           std::span<const std::int32_t> kidGenerations = {});

// Counts one more page into the leaves: the context-local number of the
// leaf the page joins.
std::int32_t pdfw_next_page_parent(PdfWriter* ctx);
// Pages counted into the newest leaf so far (1 to 10; 0 before the first).
std::int32_t pdfw_pages_in_leaf(const PdfWriter* ctx);
// Counts one page the same way and returns the leaf of the zero-based page
// position i.
std::int32_t pdfw_page_parent(PdfWriter* ctx, std::int32_t i);

}  // namespace tv

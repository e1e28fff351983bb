// The document catalog and the pages of its page tree. The whole tree is
// walked once when the catalog is built: the page count is the number of
// pages actually found, whatever the tree's /Count entries claim. Every
// inner node is entered at most once, so loops, shared subtrees and hostile
// counts neither make phantom pages nor unbounded work; a page listed twice
// in /Kids is two pages, and a page dictionary written inline in /Kids is a
// page too.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/reader/EngineString.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/PdfTextString.h"

namespace tv {

class CrossRefTable;
class PdfDict;
class PdfDocument;

// Object number and generation of a page; {-1, -1} for a page written
// inline in its parent's /Kids, which has no object of its own (a caller
// that must rewrite page objects cannot rewrite that one).
struct PageRef {
  std::int32_t number = -1;
  std::int32_t generation = -1;

  bool IsInline() const { return number < 0; }
  bool operator==(const PageRef&) const = default;
};

// One file embedded in the document (through the EmbeddedFiles name tree or
// a file attachment annotation).
struct EmbeddedFile {
  SharedText name;       // Unicode values, never null
  PdfObject stream_ref;  // reference to the embedded file stream
};

class PdfCatalog {
 public:
  // The same bound for the EmbeddedFiles name tree.
  static constexpr std::int32_t kMaxNameTreeDepth = 64;
  // Open mode that skips the embedded-file list (and, in the document, the
  // page-object flags).
  static constexpr std::int32_t kOpenLight = 1;
  // Host part of the file URL made for a document without a base URI.
  static constexpr const char* kLocalFileUrlPrefix = "file://localhost";

  PdfCatalog(PdfDocument* document, std::int32_t open_mode);
  ~PdfCatalog();
  PdfCatalog(const PdfCatalog&) = delete;
  PdfCatalog& operator=(const PdfCatalog&) = delete;

  bool Ok() const { return ok_; }
  std::int32_t PageCount() const { return static_cast<std::int32_t>(pages_.size()); }
  // Page n, 1 <= n <= PageCount(); never null.
  PdfPage* PageAt(std::int32_t n) const { return pages_[static_cast<std::size_t>(n - 1)].get(); }
  // The reference of page n, 1 <= n <= PageCount(); the same page object
  // may be page n and page m when /Kids lists it twice.
  PageRef PageRefAt(std::int32_t n) const { return page_refs_[static_cast<std::size_t>(n - 1)]; }
  // The dictionary of page n, 1 <= n <= PageCount(): fetched through its
  // reference, or kept from the /Kids array for a page written inline.
  PdfObject PageDictAt(std::int32_t n) const;
  // Slots of the page tree that hold no page the walk could read but that
  // other readers show as a page: a kid that names no dictionary (a missing
  // object, a number), and a node or Kids array met again away from the
  // path that leads to it (a shared subtree, read once). A kid leading back
  // to a node on its own path (a loop, such as a node listing itself) is
  // none: they show no page there. Each is given as the number of pages
  // read before it, in tree order.
  const std::vector<std::int32_t>& UnreadPageSlots() const { return unread_page_slots_; }
  // Whether every slot of the page tree that other readers show as a page
  // holds a page that was read.
  bool PageTreeWhole() const { return unread_page_slots_.empty(); }
  // The pages read and the unread slots: the pages other readers show.
  std::int32_t PageSlotCount() const {
    return PageCount() + static_cast<std::int32_t>(unread_page_slots_.size());
  }
  // The object numbers beyond the table's last entry (up to the highest
  // number a table may hold) that the page tree names: its kids, and the
  // references written in its nodes' and pages' dictionaries (the objects
  // they name not followed). Ascending, each once. They name nothing, and
  // go on naming nothing in an update that keeps the text naming them.
  const std::vector<std::int32_t>& NumbersNamedBeyondTable() const {
    return numbers_named_beyond_table_;
  }

  // The catalog's entries, resolved (null when absent).
  const PdfObject& Dests() const { return dests_; }
  const PdfObject& NameTreeDests() const { return name_tree_dests_; }
  const PdfObject& Metadata() const { return metadata_; }
  const PdfObject& StructTreeRoot() const { return struct_tree_root_; }
  const PdfObject& Outlines() const { return outlines_; }
  const PdfObject& AcroForm() const { return acro_form_; }
  const PdfObject& OCProperties() const { return oc_properties_; }
  const EngineString& BaseUri() const { return base_uri_; }
  // Collected when first asked for (it reads every annotation of every
  // page, which opening does not need); empty after a light open.
  const std::vector<EmbeddedFile>& EmbeddedFiles() const;

 private:
  bool ReadPageTree(const PdfDict& catalog);
  // Sizes the page tables for the root's Count.
  void ReservePages(const PdfObject& count);
  void AddPage(const PdfObject& ref, const PdfDict& dict, const PageAttributes* inherited);
  // A slot no page was read from: one other readers show as a page, unless
  // it is a loop.
  void SkipSlot(bool loop) {
    if (!loop) unread_page_slots_.push_back(PageCount());
  }
  // Notes the number a reference names when it lies beyond the table.
  void NoteNamedNumber(const PdfObject& value);
  // Notes the numbers beyond the table that the references of a node's or
  // page's dictionary name, nested dictionaries and arrays included.
  void NoteNamedNumbers(const PdfDict& dict);
  void MakeBaseUri(const PdfDict& catalog);
  void CollectEmbeddedFiles() const;
  void WalkEmbeddedNameTree(const PdfObject& node, std::int32_t depth, std::vector<bool>& visited,
                            std::vector<bool>& arrays_read, SharedTextStrings& names) const;
  // name as stored (it is resolved here).
  void OfferEmbeddedFile(const PdfObject& name, const PdfObject& file_spec,
                         SharedTextStrings& names) const;

  PdfDocument* document_;
  const CrossRefTable* table_;
  std::vector<std::unique_ptr<PdfPage>> pages_;
  std::vector<PageRef> page_refs_;
  // The dictionaries of inline pages (they have no object to fetch), by
  // page number.
  std::unordered_map<std::int32_t, PdfObject> inline_pages_;
  std::vector<std::int32_t> unread_page_slots_;
  std::vector<std::int32_t> numbers_named_beyond_table_;
  PdfObject dests_;
  PdfObject name_tree_dests_;
  EngineString base_uri_;
  PdfObject metadata_;
  PdfObject struct_tree_root_;
  PdfObject outlines_;
  PdfObject acro_form_;
  PdfObject oc_properties_;
  // The catalog's Names entry (resolved), kept for the embedded files.
  PdfObject names_;
  bool collect_embedded_files_ = false;
  mutable std::optional<std::vector<EmbeddedFile>> embedded_files_;
  bool ok_ = true;
};

}  // namespace tv

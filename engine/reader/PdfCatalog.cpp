#include "engine/reader/PdfCatalog.h"

#include <algorithm>
#include <utility>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfTextString.h"

namespace tv {

namespace {

// One inner node of the page tree being walked: its kids and the attributes
// its pages inherit, and the node and Kids array objects it stands for on
// the path from the root (null when direct).
struct TreeFrame {
  PdfObject kids;
  std::int32_t next = 0;
  std::unique_ptr<PageAttributes> attributes;
  PdfObject node_ref;
  PdfObject kids_ref;
};

// Marks a reference's object number as visited; false when it was already
// visited. A number outside the table is never marked: it fetches null.
bool MarkVisited(std::vector<bool>& visited, const PdfObject& ref) {
  const std::int32_t number = ref.GetRefNum();
  if (number < 0 || static_cast<std::size_t>(number) >= visited.size()) return true;
  if (visited[static_cast<std::size_t>(number)]) return false;
  visited[static_cast<std::size_t>(number)] = true;
  return true;
}

// Whether the object a reference names was read already; a direct object
// (not a reference) belongs to one place only and is never read twice.
bool WasRead(const std::vector<bool>& read, const PdfObject& raw) {
  if (!raw.IsRef()) return false;
  const std::int32_t number = raw.GetRefNum();
  return number >= 0 && static_cast<std::size_t>(number) < read.size() &&
         read[static_cast<std::size_t>(number)];
}

void MarkRead(std::vector<bool>& read, const PdfObject& raw) {
  if (raw.IsRef()) MarkVisited(read, raw);
}

void Unmark(std::vector<bool>& read, const PdfObject& raw) {
  if (!raw.IsRef()) return;
  const std::int32_t number = raw.GetRefNum();
  if (number >= 0 && static_cast<std::size_t>(number) < read.size()) {
    read[static_cast<std::size_t>(number)] = false;
  }
}

std::vector<bool> NoneVisited(const CrossRefTable& table) {
  return std::vector<bool>(static_cast<std::size_t>(std::max(table.Size(), 0)), false);
}

}  // namespace

PdfCatalog::PdfCatalog(PdfDocument* document, std::int32_t open_mode)
    : document_(document),
      table_(document->Table()),
      dests_(PdfObject::MakeNull()),
      name_tree_dests_(PdfObject::MakeNull()),
      metadata_(PdfObject::MakeNull()),
      struct_tree_root_(PdfObject::MakeNull()),
      outlines_(PdfObject::MakeNull()),
      acro_form_(PdfObject::MakeNull()),
      oc_properties_(PdfObject::MakeNull()),
      names_(PdfObject::MakeNull()) {
  const PdfObject catalog = table_->Fetch(table_->RootNumber(), table_->RootGeneration(), 0);
  if (!catalog.IsDict()) {
    ReportEngineError(kErrSyntaxError, -1, "Catalog object is wrong type ({0:s})",
                      catalog.TypeName());
    ok_ = false;
    return;
  }
  const PdfDict& dict = *catalog.GetDict();
  if (!ReadPageTree(dict)) {
    ok_ = false;
    return;
  }
  dests_ = dict.Lookup("Dests");
  names_ = dict.Lookup("Names");
  if (names_.IsDict()) name_tree_dests_ = names_.GetDict()->Lookup("Dests");
  MakeBaseUri(dict);
  metadata_ = dict.Lookup("Metadata");
  struct_tree_root_ = dict.Lookup("StructTreeRoot");
  outlines_ = dict.Lookup("Outlines");
  acro_form_ = dict.Lookup("AcroForm");
  oc_properties_ = dict.Lookup("OCProperties");
  collect_embedded_files_ = open_mode != kOpenLight;
}

PdfCatalog::~PdfCatalog() = default;

bool PdfCatalog::ReadPageTree(const PdfDict& catalog) {
  const PdfObject root_ref = catalog.LookupRaw("Pages");
  if (!root_ref.IsRef()) {
    ReportEngineError(kErrSyntaxError, -1, "Top-level pages reference is wrong type ({0:s})",
                      root_ref.TypeName());
    return false;
  }
  const PdfObject root = table_->Fetch(root_ref.GetRefNum(), root_ref.GetRefGen(), 0);
  if (!root.IsDict()) {
    ReportEngineError(kErrSyntaxError, -1, "Top-level pages object is wrong type ({0:s})",
                      root.TypeName());
    return false;
  }
  const PdfObject count = root.GetDict()->Lookup("Count");
  ReservePages(count);

  // Every inner node is entered once: loops and shared subtrees neither
  // make phantom pages nor unbounded work, and the walk is linear in the
  // file's size. A page (a leaf) listed again is a page again.
  std::vector<bool> nodes_entered = NoneVisited(*table_);
  MarkRead(nodes_entered, root_ref);
  // Kids arrays kept as objects of their own, walked once whichever nodes
  // name them: a walk per node would be quadratic in the file's size.
  std::vector<bool> kids_walked = NoneVisited(*table_);
  // The nodes and Kids arrays from the root down to the kid being read: one
  // met again there is a loop, one met again elsewhere a shared subtree.
  std::vector<bool> on_path = NoneVisited(*table_);
  // The nodes and pages whose dictionaries were searched for the numbers
  // they name: a page listed again is searched once.
  std::vector<bool> searched = NoneVisited(*table_);

  std::vector<TreeFrame> stack;
  const auto enter = [&](const PdfObject& ref, const PdfDict& dict) {
    const PageAttributes* inherited = stack.empty() ? nullptr : stack.back().attributes.get();
    if (!ref.IsRef() || MarkVisited(searched, ref)) NoteNamedNumbers(dict);
    const PdfObject kids_ref = dict.LookupRaw("Kids");
    if (WasRead(kids_walked, kids_ref)) {
      ReportEngineError(kErrSyntaxError, -1, "Loop in Pages tree");
      SkipSlot(WasRead(on_path, kids_ref));
      return;
    }
    PdfObject kids = dict.Lookup("Kids");
    if (!kids.IsArray()) {
      // A Pages node without kids holds no page; anything else is a leaf.
      if (dict.IsOfType("Pages")) {
        MarkRead(nodes_entered, ref);
        return;
      }
      AddPage(ref, dict, inherited);
      return;
    }
    MarkRead(nodes_entered, ref);
    MarkRead(kids_walked, kids_ref);
    MarkRead(on_path, ref);
    MarkRead(on_path, kids_ref);
    // No depth limit: a node is entered once, so the stack holds at most
    // one frame per object of the file.
    stack.push_back(TreeFrame{std::move(kids), 0, std::make_unique<PageAttributes>(inherited, dict),
                              ref, kids_ref});
  };

  enter(root_ref, *root.GetDict());
  while (!stack.empty()) {
    TreeFrame& frame = stack.back();
    const PdfArray& kids = *frame.kids.GetArray();
    if (frame.next >= kids.Count()) {
      Unmark(on_path, frame.node_ref);
      Unmark(on_path, frame.kids_ref);
      stack.pop_back();
      continue;
    }
    // A kid is a reference, or a dictionary written in the Kids array.
    const PdfObject kid_ref = kids.ItemAt(frame.next++);
    if (!kid_ref.IsRef() && !kid_ref.IsDict()) {
      ReportEngineError(kErrSyntaxError, -1, "Page tree reference is wrong type ({0:s})",
                        kid_ref.TypeName());
      SkipSlot(false);
      continue;
    }
    NoteNamedNumber(kid_ref);
    if (WasRead(nodes_entered, kid_ref)) {
      ReportEngineError(kErrSyntaxError, -1, "Loop in Pages tree");
      SkipSlot(WasRead(on_path, kid_ref));
      continue;
    }
    const PdfObject kid =
        kid_ref.IsRef() ? table_->Fetch(kid_ref.GetRefNum(), kid_ref.GetRefGen(), 0) : kid_ref;
    if (!kid.IsDict()) {
      ReportEngineError(kErrSyntaxError, -1, "Page tree object is wrong type ({0:s})",
                        kid.TypeName());
      SkipSlot(false);
      continue;
    }
    enter(kid_ref, *kid.GetDict());  // may grow the stack: frame is not used after
  }

  if (count.IsInt() && count.GetInt() != PageCount()) {
    ReportEngineError(kErrSyntaxError, -1, "Invalid page count in page tree");
  }
  std::vector<std::int32_t>& named = numbers_named_beyond_table_;
  std::ranges::sort(named);
  named.erase(std::unique(named.begin(), named.end()), named.end());
  named.shrink_to_fit();
  return true;
}

void PdfCatalog::NoteNamedNumber(const PdfObject& value) {
  // No reader reads an object numbered above what a table may hold.
  if (value.IsRef() && value.GetRefNum() > table_->Last() &&
      value.GetRefNum() <= CrossRefTable::kMaxEntries) {
    numbers_named_beyond_table_.push_back(value.GetRefNum());
  }
}

void PdfCatalog::NoteNamedNumbers(const PdfDict& dict) {
  // Without recursion: direct values may nest as deep as the parser lets them.
  std::vector<const PdfObject*> pending;
  const auto add_values = [&pending](const PdfObject& value) {
    if (value.IsArray()) {
      const PdfArray& array = *value.GetArray();
      for (std::int32_t i = 0; i < array.Count(); ++i) pending.push_back(&array.ItemAt(i));
    } else if (value.IsDict()) {
      const PdfDict& nested = *value.GetDict();
      for (std::int32_t i = 0; i < nested.Count(); ++i) pending.push_back(&nested.ValueAt(i));
    }
  };
  for (std::int32_t i = 0; i < dict.Count(); ++i) pending.push_back(&dict.ValueAt(i));
  while (!pending.empty()) {
    const PdfObject& value = *pending.back();
    pending.pop_back();
    NoteNamedNumber(value);
    add_values(value);
  }
}

void PdfCatalog::ReservePages(const PdfObject& count) {
  // Grown by doubling, the page tables would hold up to twice their rows
  // for as long as the document is open. Every page is an object of the
  // file (or sits in a Kids array), so the number of objects bounds what a
  // hostile Count can make us reserve; a wrong Count costs only room.
  if (!count.IsInt() || count.GetInt() <= 0) return;
  const auto rows = static_cast<std::size_t>(std::min(count.GetInt(), table_->Size()));
  pages_.reserve(rows);
  page_refs_.reserve(rows);
}

void PdfCatalog::AddPage(const PdfObject& ref, const PdfDict& dict,
                         const PageAttributes* inherited) {
  const std::int32_t number = PageCount() + 1;
  pages_.push_back(
      std::make_unique<PdfPage>(document_, number, dict, PageAttributes(inherited, dict)));
  // A page written inline in its parent's Kids has no object of its own.
  page_refs_.push_back(ref.IsRef() ? PageRef{ref.GetRefNum(), ref.GetRefGen()} : PageRef{});
  // Its dictionary is kept: there is nothing to fetch it by.
  if (ref.IsDict()) inline_pages_.emplace(number, ref);
}

PdfObject PdfCatalog::PageDictAt(std::int32_t n) const {
  const PageRef ref = PageRefAt(n);
  if (!ref.IsInline()) return table_->Fetch(ref.number, ref.generation, 0);
  const auto kept = inline_pages_.find(n);
  return kept != inline_pages_.end() ? kept->second : PdfObject::MakeNull();
}

void PdfCatalog::MakeBaseUri(const PdfDict& catalog) {
  const PdfObject uri = catalog.Lookup("URI");
  if (uri.IsDict()) {
    const PdfObject base = uri.GetDict()->Lookup("Base");
    if (base.IsString()) base_uri_ = *base.GetString();
  }
  if (base_uri_.Length() > 0) return;
  base_uri_ = EngineString(kLocalFileUrlPrefix);
  const EngineString& file_name = document_->FileName();
  if (file_name.Length() == 0) {
    base_uri_.AppendChar('/');
    return;
  }
  EngineString directory = DirectoryOfPath(file_name.Text());
  MakePathAbsolute(directory);
  if (directory.Length() == 0 || directory.Text()[0] != '/') base_uri_.AppendChar('/');
  base_uri_.Append(directory);
}

const std::vector<EmbeddedFile>& PdfCatalog::EmbeddedFiles() const {
  if (!embedded_files_) {
    embedded_files_.emplace();
    if (collect_embedded_files_) CollectEmbeddedFiles();
  }
  return *embedded_files_;
}

void PdfCatalog::CollectEmbeddedFiles() const {
  // File names stored as objects of their own are decoded once.
  SharedTextStrings names;
  if (names_.IsDict()) {
    const PdfObject tree = names_.GetDict()->LookupRaw("EmbeddedFiles");
    std::vector<bool> visited = NoneVisited(*table_);
    std::vector<bool> arrays_read = NoneVisited(*table_);
    WalkEmbeddedNameTree(tree, 0, visited, arrays_read, names);
  }
  // The pages were each visited once by the page-tree walk: their
  // annotations are read from there. An Annots array or an annotation
  // shared by several pages is read once.
  std::vector<bool> arrays_read = NoneVisited(*table_);
  std::vector<bool> annotations_read = NoneVisited(*table_);
  for (const auto& page : pages_) {
    if (WasRead(arrays_read, page->Annots())) continue;
    const PdfObject annots = page->Annots().Resolve(table_, 0);
    if (!annots.IsArray()) continue;
    MarkRead(arrays_read, page->Annots());
    const PdfArray& array = *annots.GetArray();
    for (std::int32_t i = 0; i < array.Count(); ++i) {
      if (WasRead(annotations_read, array.ItemAt(i))) continue;
      MarkRead(annotations_read, array.ItemAt(i));
      const PdfObject annot = array.Get(i);
      if (!annot.IsDict() || !annot.GetDict()->Lookup("Subtype").IsName("FileAttachment")) {
        continue;
      }
      OfferEmbeddedFile(annot.GetDict()->LookupRaw("Contents"), annot.GetDict()->Lookup("FS"),
                        names);
    }
  }
}

void PdfCatalog::WalkEmbeddedNameTree(const PdfObject& node, std::int32_t depth,
                                      std::vector<bool>& visited, std::vector<bool>& arrays_read,
                                      SharedTextStrings& names) const {
  if (depth >= kMaxNameTreeDepth) {
    ReportEngineError(kErrSyntaxError, -1, "Embedded file name tree is nested too deeply");
    return;
  }
  if (node.IsRef() && !MarkVisited(visited, node)) return;
  const PdfObject dict = node.Resolve(table_, 0);
  if (!dict.IsDict()) return;
  // Kids and Names arrays shared by several nodes are read once: read per
  // node, the files offered would grow with the square of the file's size.
  const PdfObject kids_ref = dict.GetDict()->LookupRaw("Kids");
  if (WasRead(arrays_read, kids_ref)) return;
  const PdfObject kids = kids_ref.Resolve(table_, 0);
  if (kids.IsArray()) {
    MarkRead(arrays_read, kids_ref);
    for (std::int32_t i = 0; i < kids.GetArray()->Count(); ++i) {
      WalkEmbeddedNameTree(kids.GetArray()->ItemAt(i), depth + 1, visited, arrays_read, names);
    }
    return;
  }
  const PdfObject pairs_ref = dict.GetDict()->LookupRaw("Names");
  if (WasRead(arrays_read, pairs_ref)) return;
  const PdfObject pairs = pairs_ref.Resolve(table_, 0);
  if (!pairs.IsArray()) return;
  MarkRead(arrays_read, pairs_ref);
  const PdfArray& array = *pairs.GetArray();
  for (std::int32_t i = 1; i < array.Count(); ++i) {
    OfferEmbeddedFile(array.ItemAt(i - 1), array.Get(i), names);
  }
}

void PdfCatalog::OfferEmbeddedFile(const PdfObject& name, const PdfObject& file_spec,
                                   SharedTextStrings& names) const {
  if (!file_spec.IsDict()) return;
  const PdfObject ef = file_spec.GetDict()->Lookup("EF");
  if (!ef.IsDict()) return;
  PdfObject stream_ref = ef.GetDict()->LookupRaw("F");
  if (!stream_ref.IsRef()) return;
  EmbeddedFile file;
  PdfObject raw = file_spec.GetDict()->LookupRaw("UF");
  PdfObject text = raw.Resolve(table_, 0);
  if (!text.IsString()) {
    raw = file_spec.GetDict()->LookupRaw("F");
    text = raw.Resolve(table_, 0);
  }
  if (!text.IsString()) {
    raw = name;
    text = name.Resolve(table_, 0);
  }
  file.name = text.IsString()
                  ? names.Decode(raw, *text.GetString())
                  : std::make_shared<const std::vector<std::uint32_t>>(1, std::uint32_t{'?'});
  file.stream_ref = std::move(stream_ref);
  embedded_files_->push_back(std::move(file));
}

}  // namespace tv

// A document's optional content: its groups with their on/off state from the
// default configuration, the display-order tree of the Order array, and the
// visibility test for content that carries an optional-content reference.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/reader/PdfObject.h"
#include "engine/reader/PdfTextString.h"

namespace tv {

class CrossRefTable;
class PdfDocument;

enum OcUsageState : std::int32_t { kOcUsageOn = 0, kOcUsageOff = 1, kOcUsageUnset = 2 };

struct OptionalContentGroup {
  std::int32_t number = 0;
  std::int32_t generation = 0;
  // Never null in a group made by MakeOptionalContentGroup.
  std::shared_ptr<const std::vector<std::uint32_t>> name;
  std::int32_t view_state = kOcUsageUnset;
  std::int32_t print_state = kOcUsageUnset;
  bool on = true;
};

// One entry of the display order: a group node (group set, its name), a
// label node (a name, no group) or a plain node (neither). Names are shared,
// not copied: an order may list one group (or one label object) thousands
// of times.
class OcDisplayNode {
 public:
  OcDisplayNode() = default;
  explicit OcDisplayNode(const OptionalContentGroup* group) : group_(group) {}
  explicit OcDisplayNode(std::shared_ptr<const std::vector<std::uint32_t>> label)
      : label_(std::move(label)) {}

  const std::vector<std::uint32_t>& Name() const;
  const OptionalContentGroup* Group() const { return group_; }
  std::int32_t ChildCount() const { return static_cast<std::int32_t>(children_.size()); }
  OcDisplayNode* ChildAt(std::int32_t index) const {
    return children_[static_cast<std::size_t>(index)].get();
  }
  void AddChild(std::unique_ptr<OcDisplayNode> child) { children_.push_back(std::move(child)); }
  std::vector<std::unique_ptr<OcDisplayNode>> TakeChildren() { return std::move(children_); }

 private:
  std::shared_ptr<const std::vector<std::uint32_t>> label_;
  const OptionalContentGroup* group_ = nullptr;
  std::vector<std::unique_ptr<OcDisplayNode>> children_;
};

class OptionalContentConfig {
 public:
  // Nesting of visibility expressions and of the display order.
  static constexpr std::int32_t kMaxNesting = 51;
  // Display-order nodes made for one document, and terms evaluated for one
  // visibility test: arrays that name the same array several times would
  // otherwise multiply the work at every level within the nesting bound.
  static constexpr std::int32_t kMaxDisplayNodes = 10000;
  static constexpr std::int32_t kMaxExpressionTerms = 10000;

  // Reads the catalog's OCProperties of the document.
  explicit OptionalContentConfig(const PdfDocument& document);
  // The same from an OCProperties value (resolved) and its table.
  OptionalContentConfig(const PdfObject& oc_properties, const CrossRefTable* table);
  OptionalContentConfig(const OptionalContentConfig&) = delete;
  OptionalContentConfig& operator=(const OptionalContentConfig&) = delete;

  std::int32_t GroupCount() const { return static_cast<std::int32_t>(groups_.size()); }
  const OptionalContentGroup& GroupAt(std::int32_t index) const {
    return *groups_[static_cast<std::size_t>(index)];
  }
  // The group with that reference, or null.
  const OptionalContentGroup* FindGroup(std::int32_t number, std::int32_t generation) const;
  const OcDisplayNode& DisplayRoot() const { return *display_root_; }

  // True when the object decides visibility (a group reference or an OCMD
  // dictionary) and visible has been set; false, visible untouched,
  // otherwise.
  bool IsVisible(const PdfObject& object, bool& visible) const;
  // The value of a VE visibility expression.
  bool EvalVisibilityExpression(const PdfObject& expression, std::int32_t depth) const;

 private:
  void Read(const PdfObject& oc_properties);
  std::unique_ptr<OcDisplayNode> ParseDisplayOrder(const PdfObject& object, std::int32_t depth);
  std::unique_ptr<OcDisplayNode> ParseDisplayArray(const PdfObject& array, std::int32_t depth);
  // What one evaluation has left to spend and the references it is inside.
  struct ExpressionWalk {
    std::int32_t budget = kMaxExpressionTerms;
    std::vector<std::uint64_t> path;
  };
  bool EvalTerm(const PdfObject& expression, std::int32_t depth, ExpressionWalk& walk) const;
  bool EvalArray(const PdfObject& array, std::int32_t depth, ExpressionWalk& walk) const;
  const OptionalContentGroup* FindGroup(const PdfObject& ref) const;

  const CrossRefTable* table_;
  std::vector<std::unique_ptr<OptionalContentGroup>> groups_;
  std::unordered_map<std::uint64_t, OptionalContentGroup*> groups_by_ref_;
  std::unique_ptr<OcDisplayNode> display_root_;
  std::int32_t display_nodes_ = 0;
  // References of the Order arrays being parsed, outermost first.
  std::vector<std::uint64_t> order_path_;
  // Labels stored as objects of their own, decoded once, by reference.
  std::unordered_map<std::uint64_t, std::shared_ptr<const std::vector<std::uint32_t>>> labels_;
};

// A new group from a group dictionary, or null. names, when given, shares
// names stored as objects of their own between groups.
std::unique_ptr<OptionalContentGroup> MakeOptionalContentGroup(std::int32_t number,
                                                               std::int32_t generation,
                                                               const PdfObject& object,
                                                               SharedTextStrings* names = nullptr);

}  // namespace tv

/*
 * Reads a document's optional content properties. Each group referenced in /OCGs becomes an
 * OptionalContentGroup, owned by groups_ and found through groups_by_ref_ under a packed reference
 * key. The default configuration /D turns the groups in its /OFF array off, and its /Order array
 * becomes a tree of display nodes that point at those groups or carry decoded labels. IsVisible
 * answers for a group reference or an optional content membership dictionary, either through its
 * /VE expression or through its policy over its groups. The recursive walks over expressions and
 * orders are bounded by depth, by a size budget and by the path of references being resolved.
 * Malformed input is reported, then treated as visible or dropped.
 */
#include "engine/reader/OptionalContentConfig.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfTextString.h"

namespace tv {

namespace {

std::uint64_t RefKey(std::int32_t number, std::int32_t generation) {
  // The number fills the high 32 bits and the generation the low ones, each cast through uint32 so
  // negative values stay distinct: (12, 0) gives 12 << 32.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(number)) << 32) |
         static_cast<std::uint32_t>(generation);
}

// Errors here carry position -1, as they come from objects and not from a place in the file.
void Report(std::string_view message) { ReportEngineError(kErrSyntaxError, -1, message); }

// 0 for ON, 1 for any other name, 2 when usage/category/state is not there.
std::int32_t ReadUsageState(const PdfDict& usage, const char* category, const char* state_key) {
  const PdfObject entry = usage.Lookup(category);
  if (!entry.IsDict()) return kOcUsageUnset;
  const PdfObject state = entry.GetDict()->Lookup(state_key);
  if (!state.IsName()) return kOcUsageUnset;
  return state.IsName("ON") ? kOcUsageOn : kOcUsageOff;
}

enum class Policy { kAllOn, kAnyOn, kAnyOff, kAllOff };

Policy ReadPolicy(const PdfDict& membership) {
  const PdfObject policy = membership.Lookup("P");
  if (policy.IsName("AllOn")) return Policy::kAllOn;
  if (policy.IsName("AnyOff")) return Policy::kAnyOff;
  if (policy.IsName("AllOff")) return Policy::kAllOff;
  // A missing or unknown /P reads as AnyOn.
  return Policy::kAnyOn;
}

}  // namespace

std::unique_ptr<OptionalContentGroup> MakeOptionalContentGroup(std::int32_t number,
                                                               std::int32_t generation,
                                                               const PdfObject& object,
                                                               SharedTextStrings* names) {
  // A value that is not a dictionary gives null without a report; a missing or non-string /Name
  // gives null with one.
  if (!object.IsDict()) return nullptr;
  const PdfDict& dict = *object.GetDict();
  const PdfObject name = dict.Lookup("Name");
  if (!name.IsString()) {
    Report("Missing or invalid Name in OCG");
    return nullptr;
  }
  auto group = std::make_unique<OptionalContentGroup>();
  group->number = number;
  group->generation = generation;
  // Without a table from the caller, a local one serves this single decode.
  SharedTextStrings own_names;
  group->name =
      (names != nullptr ? names : &own_names)->Decode(dict.LookupRaw("Name"), *name.GetString());
  const PdfObject usage = dict.Lookup("Usage");
  // When /Usage is not a dictionary, the group's view and print states are left as they were when
  // it was made.
  if (usage.IsDict()) {
    group->view_state = ReadUsageState(*usage.GetDict(), "View", "ViewState");
    group->print_state = ReadUsageState(*usage.GetDict(), "Print", "PrintState");
  }
  return group;
}

OptionalContentConfig::OptionalContentConfig(const PdfDocument& document)
    : table_(document.Table()) {
  // A document without a catalog reads as empty properties, and Read still provides an empty
  // display root.
  Read(document.Catalog() != nullptr ? document.Catalog()->OCProperties() : PdfObject::MakeNull());
}

OptionalContentConfig::OptionalContentConfig(const PdfObject& oc_properties,
                                             const CrossRefTable* table)
    : table_(table) {
  Read(oc_properties);
}

void OptionalContentConfig::Read(const PdfObject& oc_properties) {
  if (oc_properties.IsDict()) {
    const PdfObject ocgs = oc_properties.GetDict()->Lookup("OCGs");
    if (ocgs.IsArray()) {
      const PdfArray& array = *ocgs.GetArray();
      std::unordered_set<std::uint64_t> tried;
      SharedTextStrings names;
      for (std::int32_t i = 0; i < array.Count(); ++i) {
        const PdfObject& ref = array.ItemAt(i);
        if (!ref.IsRef()) continue;
        // A reference listed again is the group found first (or none):
        // reading it once per listing would fetch and copy it each time.
        if (!tried.insert(RefKey(ref.GetRefNum(), ref.GetRefGen())).second) continue;
        auto group = MakeOptionalContentGroup(ref.GetRefNum(), ref.GetRefGen(),
                                              ref.Resolve(table_, 0), &names);
        if (group == nullptr) continue;
        // The key is built from the same number and generation as the reference, so FindGroup on
        // that reference finds this group.
        groups_by_ref_.emplace(RefKey(group->number, group->generation), group.get());
        groups_.push_back(std::move(group));
      }
      // /D, and with it /OFF and /Order, is read only when /OCGs is an array.
      const PdfObject config = oc_properties.GetDict()->Lookup("D");
      if (config.IsDict()) {
        const PdfObject off = config.GetDict()->Lookup("OFF");
        if (off.IsArray()) {
          for (std::int32_t i = 0; i < off.GetArray()->Count(); ++i) {
            const PdfObject& ref = off.GetArray()->ItemAt(i);
            if (!ref.IsRef()) continue;
            const auto found = groups_by_ref_.find(RefKey(ref.GetRefNum(), ref.GetRefGen()));
            if (found == groups_by_ref_.end()) {
              Report("Invalid OCG reference in OFF array in default viewing OCCD");
            } else {
              // Only groups listed in /OFF change; a reference to no known group is reported and
              // skipped.
              found->second->on = false;
            }
          }
        }
        const PdfObject order = config.GetDict()->Lookup("Order");
        // Order is parsed from depth 0, and a null result (a non-array, or the order being too
        // large) is replaced below.
        if (order.IsArray()) display_root_ = ParseDisplayOrder(order, 0);
      } else {
        Report("Missing or invalid default viewing OCCD");
      }
    }
  }
  // There is a root in every case: an empty node when nothing gave one.
  if (display_root_ == nullptr) display_root_ = std::make_unique<OcDisplayNode>();
}

const std::vector<std::uint32_t>& OcDisplayNode::Name() const {
  static const std::vector<std::uint32_t> kNoName;
  // A group's name comes first, then a label, then a shared empty name.
  if (group_ != nullptr) return *group_->name;
  return label_ != nullptr ? *label_ : kNoName;
}

const OptionalContentGroup* OptionalContentConfig::FindGroup(std::int32_t number,
                                                             std::int32_t generation) const {
  const auto found = groups_by_ref_.find(RefKey(number, generation));
  return found != groups_by_ref_.end() ? found->second : nullptr;
}

const OptionalContentGroup* OptionalContentConfig::FindGroup(const PdfObject& ref) const {
  return ref.IsRef() ? FindGroup(ref.GetRefNum(), ref.GetRefGen()) : nullptr;
}

bool OptionalContentConfig::IsVisible(const PdfObject& object, bool& visible) const {
  // A false result means the object names no optional content and `visible` is left untouched; a
  // true result means `visible` was set.
  if (object.IsNull() || object.IsNone()) return false;
  if (const OptionalContentGroup* group = FindGroup(object)) {
    visible = group->on;
    return true;
  }
  const PdfObject membership = object.Resolve(table_, 0);
  // Only a resolved dictionary whose /Type is OCMD is read as a membership dictionary.
  if (!membership.IsDict() || !membership.GetDict()->Lookup("Type").IsName("OCMD")) return false;
  const PdfDict& dict = *membership.GetDict();
  const PdfObject expression = dict.Lookup("VE");
  if (expression.IsArray()) {
    visible = EvalVisibilityExpression(expression, 0);
    return true;
  }
  const Policy policy = ReadPolicy(dict);
  const bool wants_on = policy == Policy::kAllOn || policy == Policy::kAnyOn;
  // /OCGs may be a single group reference. AllOn and AnyOn then follow that group's state, and
  // AnyOff and AllOff invert it.
  if (const OptionalContentGroup* group = FindGroup(dict.LookupRaw("OCGs"))) {
    visible = wants_on ? group->on : !group->on;
    return true;
  }
  const PdfObject ocgs = dict.Lookup("OCGs");
  // Content stays visible when /OCGs is not an array or lists no known group.
  visible = true;
  if (!ocgs.IsArray()) return true;
  bool any_known = false;
  bool all_on = true;
  bool any_on = false;
  for (std::int32_t i = 0; i < ocgs.GetArray()->Count(); ++i) {
    const OptionalContentGroup* group = FindGroup(ocgs.GetArray()->ItemAt(i));
    if (group == nullptr) continue;
    any_known = true;
    all_on = all_on && group->on;
    any_on = any_on || group->on;
  }
  if (!any_known) return true;
  // With group A on and group B off: AllOn gives false, AnyOn true, AnyOff true and AllOff false.
  switch (policy) {
    case Policy::kAllOn:
      visible = all_on;
      break;
    case Policy::kAnyOn:
      visible = any_on;
      break;
    case Policy::kAnyOff:
      visible = !all_on;
      break;
    case Policy::kAllOff:
      visible = !any_on;
      break;
  }
  return true;
}

bool OptionalContentConfig::EvalVisibilityExpression(const PdfObject& expression,
                                                     std::int32_t depth) const {
  // A new walk per expression gives it a fresh budget and an empty path, shared by every term
  // below it.
  ExpressionWalk walk;
  return EvalTerm(expression, depth, walk);
}

bool OptionalContentConfig::EvalTerm(const PdfObject& expression, std::int32_t depth,
                                     ExpressionWalk& walk) const {
  if (depth >= kMaxNesting) {
    Report("Loop detected in optional content visibility expression");
    return true;
  }
  // Every term spends one unit of budget. The report comes only when the budget first reaches -1,
  // so one huge expression is reported once.
  if (--walk.budget < 0) {
    if (walk.budget == -1) Report("Optional content visibility expression is too large");
    return true;
  }
  if (const OptionalContentGroup* group = FindGroup(expression)) return group->on;
  if (expression.IsRef()) {
    // An expression that holds itself is a loop (visible, like every
    // malformed expression).
    const std::uint64_t key = RefKey(expression.GetRefNum(), expression.GetRefGen());
    // The path holds only the references currently being resolved and is popped on return, so one
    // reference used in two sibling branches is not called a loop.
    if (std::find(walk.path.begin(), walk.path.end(), key) != walk.path.end()) {
      Report("Loop detected in optional content visibility expression");
      return true;
    }
    walk.path.push_back(key);
    const bool result = EvalArray(expression.Resolve(table_, 0), depth, walk);
    walk.path.pop_back();
    return result;
  }
  return EvalArray(expression, depth, walk);
}

bool OptionalContentConfig::EvalArray(const PdfObject& resolved, std::int32_t depth,
                                      ExpressionWalk& walk) const {
  // A non-array or empty array is malformed and counts as visible.
  if (!resolved.IsArray() || resolved.GetArray()->Count() < 1) {
    Report("Invalid optional content visibility expression");
    return true;
  }
  const PdfArray& array = *resolved.GetArray();
  const PdfObject op = array.Get(0);
  if (op.IsName("Not")) {
    if (array.Count() != 2) {
      Report("Invalid optional content visibility expression");
      return true;
    }
    // Not takes exactly one operand.
    return !EvalTerm(array.ItemAt(1), depth + 1, walk);
  }
  if (op.IsName("And")) {
    bool result = true;
    // And stops at the first false operand and is true with no operands.
    for (std::int32_t i = 1; i < array.Count() && result; ++i) {
      result = EvalTerm(array.ItemAt(i), depth + 1, walk);
    }
    return result;
  }
  if (op.IsName("Or")) {
    bool result = false;
    // Or stops at the first true operand and is false with no operands.
    for (std::int32_t i = 1; i < array.Count() && !result; ++i) {
      result = EvalTerm(array.ItemAt(i), depth + 1, walk);
    }
    return result;
  }
  Report("Invalid optional content visibility expression");
  return true;
}

std::unique_ptr<OcDisplayNode> OptionalContentConfig::ParseDisplayOrder(const PdfObject& object,
                                                                        std::int32_t depth) {
  if (depth >= kMaxNesting) {
    Report("Loop detected in optional content order");
    return nullptr;
  }
  // The node count is kept across the whole order parse, and the report comes only on the first
  // node over the bound.
  if (++display_nodes_ > kMaxDisplayNodes) {
    if (display_nodes_ == kMaxDisplayNodes + 1) Report("Optional content order is too large");
    return nullptr;
  }
  if (const OptionalContentGroup* group = FindGroup(object)) {
    return std::make_unique<OcDisplayNode>(group);
  }
  // An array that holds itself, directly or further down, is a loop: the
  // nesting bound alone would let it multiply at every level.
  if (object.IsRef()) {
    const std::uint64_t key = RefKey(object.GetRefNum(), object.GetRefGen());
    if (std::find(order_path_.begin(), order_path_.end(), key) != order_path_.end()) {
      Report("Loop detected in optional content order");
      return nullptr;
    }
    order_path_.push_back(key);
    auto node = ParseDisplayArray(object.Resolve(table_, 0), depth);
    order_path_.pop_back();
    return node;
  }
  return ParseDisplayArray(object, depth);
}

std::unique_ptr<OcDisplayNode> OptionalContentConfig::ParseDisplayArray(const PdfObject& resolved,
                                                                        std::int32_t depth) {
  // A non-array gives null, and the caller drops that entry.
  if (!resolved.IsArray()) return nullptr;
  const PdfArray& array = *resolved.GetArray();
  std::unique_ptr<OcDisplayNode> node;
  std::int32_t start = 0;
  if (array.Count() > 0) {
    const PdfObject& raw = array.ItemAt(0);
    // Labels held by reference are cached in labels_, so each reference to the same string shares
    // one decoded label.
    const std::uint64_t key = raw.IsRef() ? RefKey(raw.GetRefNum(), raw.GetRefGen()) : 0;
    const auto known = raw.IsRef() ? labels_.find(key) : labels_.end();
    if (known != labels_.end()) {
      node = std::make_unique<OcDisplayNode>(known->second);
      start = 1;
    } else if (const PdfObject first = array.Get(0); first.IsString()) {
      auto label = std::make_shared<const std::vector<std::uint32_t>>(
          DecodePdfTextString(*first.GetString()));
      if (raw.IsRef()) labels_.emplace(key, label);
      node = std::make_unique<OcDisplayNode>(std::move(label));
      start = 1;
    }
  }
  if (node == nullptr) node = std::make_unique<OcDisplayNode>();
  for (std::int32_t i = start; i < array.Count(); ++i) {
    std::unique_ptr<OcDisplayNode> child = ParseDisplayOrder(array.ItemAt(i), depth + 1);
    if (child == nullptr) continue;
    // A child is kept as a child when it is a group, has a label, or is the first one. An
    // unlabeled array after a sibling is folded into that sibling: [g1 [g2 g3]] makes g2 and g3
    // children of g1.
    if (child->Group() != nullptr || !child->Name().empty() || node->ChildCount() == 0) {
      node->AddChild(std::move(child));
      continue;
    }
    // A nested array without a label lists the children of the entry
    // before it.
    OcDisplayNode* previous = node->ChildAt(node->ChildCount() - 1);
    for (auto& grandchild : child->TakeChildren()) previous->AddChild(std::move(grandchild));
  }
  return node;
}

}  // namespace tv

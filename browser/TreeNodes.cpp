// The template tree's node model: adding, finding and opening nodes.
#include "browser/TreeNodes.h"

#include <vector>

#include "base/Failure.h"
#include "base/Text.h"

namespace kdr::browser {
namespace {

// The tree control's own failure numbers and texts, which callers may show.

[[noreturn]] void KeyNotUnique() { Raise(err::kKeyNotUnique); }
[[noreturn]] void ElementNotFound() { Raise(err::kElementNotFound); }

}  // namespace

// ---- Node -------------------------------------------------------------------

Node::Node(Nodes& owner, Node* parent, std::size_t index, std::wstring key, std::wstring text,
           std::int16_t image)
    : owner_(owner), parent_(parent), index_(index), key_(std::move(key)), text_(std::move(text)), image_(image) {}

void Node::SetImage(std::int16_t image) {
  image_ = image;
  if (owner_.view_) owner_.view_->NodeChanged(*this);
}

void Node::SetExpanded(bool expanded) {
  expanded_ = expanded;
  if (owner_.view_) owner_.view_->NodeChanged(*this);
}

Node& Node::Root() {
  Node* node = this;
  while (node->parent_) node = node->parent_;
  return *node;
}

void Node::EnsureVisible() {
  std::vector<Node*> ancestors;
  for (Node* up = parent_; up; up = up->parent_) ancestors.push_back(up);
  // Top down, as the control opens them: each Expand handler sees its
  // ancestors already open.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    Node& ancestor = **it;
    if (ancestor.expanded_) continue;
    ancestor.SetExpanded(true);
    if (owner_.events_) owner_.events_->TreeView1_Expand(ancestor);
  }
  if (owner_.view_) owner_.view_->EnsureVisible(*this);
}

// ---- Nodes ------------------------------------------------------------------

Node& Nodes::Add(const std::wstring& key, const std::wstring& text, std::int16_t image) {
  return Insert(nullptr, key, text, image);
}

Node& Nodes::Add(const std::wstring& relative, Relationship relationship, const std::wstring& key,
                 const std::wstring& text, std::int16_t image) {
  if (relationship != Relationship::Child) {
    Raise(err::kInvalidProcedureCall);
  }
  Node* parent = Find(relative);
  if (!parent) ElementNotFound();
  return Insert(parent, key, text, image);
}

Node* Nodes::Find(const std::wstring& key) {
  if (key.empty()) return nullptr;
  const auto it = byKey_.find(LowerCase(key));
  return it == byKey_.end() ? nullptr : it->second;
}

Node& Nodes::Item(std::size_t index) {
  if (index < 1 || index > nodes_.size()) Raise(err::kIndexOutOfBounds);
  return nodes_[index - 1];
}

void Nodes::SetDropHighlight(Node* node) {
  dropHighlight_ = node;
  if (view_) view_->DropHighlightChanged(node);
}

Node& Nodes::Insert(Node* parent, const std::wstring& key, const std::wstring& text, std::int16_t image) {
  // The key's slot is claimed first, so a failing add leaves no trace in
  // either container.
  decltype(byKey_)::iterator slot{};
  const bool keyed = !key.empty();
  if (keyed) {
    auto [it, inserted] = byKey_.try_emplace(LowerCase(key), nullptr);
    if (!inserted) KeyNotUnique();
    slot = it;
  }
  try {
    nodes_.emplace_back(*this, parent, nodes_.size() + 1, key, text, image);
  } catch (...) {
    if (keyed) byKey_.erase(slot);
    throw;
  }
  Node& node = nodes_.back();
  if (keyed) slot->second = &node;
  if (view_) view_->NodeAdded(node);
  return node;
}

}  // namespace kdr::browser

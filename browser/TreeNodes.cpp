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

Node::Node(Nodes& owner, Node* parent, std::size_t index, std::wstring key, std::wstring text, std::int16_t image)
    : m_Owner(owner),
      m_Parent(parent),
      m_Index(index),
      m_Key(std::move(key)),
      m_Text(std::move(text)),
      m_Image(image) {}

void Node::SetImage(std::int16_t image) {
  m_Image = image;
  if (m_Owner.m_View) m_Owner.m_View->NodeChanged(*this);
}

void Node::SetExpanded(bool expanded) {
  m_Expanded = expanded;
  if (m_Owner.m_View) m_Owner.m_View->NodeChanged(*this);
}

Node& Node::Root() {
  Node* node = this;
  while (node->m_Parent) node = node->m_Parent;
  return *node;
}

void Node::EnsureVisible() {
  std::vector<Node*> ancestors;
  for (Node* up = m_Parent; up; up = up->m_Parent) ancestors.push_back(up);
  // Top down, as the control opens them: each Expand handler sees its
  // ancestors already open.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    Node& ancestor = **it;
    if (ancestor.m_Expanded) continue;
    ancestor.SetExpanded(true);
    if (m_Owner.m_Events) m_Owner.m_Events->TreeView1_Expand(ancestor);
  }
  if (m_Owner.m_View) m_Owner.m_View->EnsureVisible(*this);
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
  const auto it = m_ByKey.find(LowerCase(key));
  return it == m_ByKey.end() ? nullptr : it->second;
}

Node& Nodes::Item(std::size_t index) {
  if (index < 1 || index > m_Nodes.size()) Raise(err::kIndexOutOfBounds);
  return m_Nodes[index - 1];
}

void Nodes::SetDropHighlight(Node* node) {
  m_DropHighlight = node;
  if (m_View) m_View->DropHighlightChanged(node);
}

Node& Nodes::Insert(Node* parent, const std::wstring& key, const std::wstring& text, std::int16_t image) {
  // The key's slot is claimed first, so a failing add leaves no trace in
  // either container.
  decltype(m_ByKey)::iterator slot{};
  const bool keyed = !key.empty();
  if (keyed) {
    auto [it, inserted] = m_ByKey.try_emplace(LowerCase(key), nullptr);
    if (!inserted) KeyNotUnique();
    slot = it;
  }
  try {
    m_Nodes.emplace_back(*this, parent, m_Nodes.size() + 1, key, text, image);
  } catch (...) {
    if (keyed) m_ByKey.erase(slot);
    throw;
  }
  Node& node = m_Nodes.back();
  if (keyed) slot->second = &node;
  if (m_View) m_View->NodeAdded(node);
  return node;
}

}  // namespace kdr::browser

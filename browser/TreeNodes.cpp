// The template tree's node model: adding, finding and opening nodes.
#include "browser/TreeNodes.h"

#include <algorithm>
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

void Node::Renew(Node* parent, std::size_t index, const std::wstring& key, const std::wstring& text,
                 std::int16_t image) {
  m_Key.assign(key);  // the texts first: they may fail for want of memory, and leave the node unused
  m_Text.assign(text);
  m_Parent = parent;
  m_Index = index;
  m_Image = image;
  m_Expanded = false;
}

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

// ---- The key index ---------------------------------------------------------

std::size_t Nodes::KeyIndex::Hash(std::wstring_view key) {
  // FNV-1a of the lower-case characters at the width of size_t, its high
  // bits folded into the low ones that pick the slot.
  constexpr bool kWide = sizeof(std::size_t) == 8;
  constexpr auto kBasis = static_cast<std::size_t>(kWide ? 14695981039346656037ull : 2166136261ull);
  constexpr auto kPrime = static_cast<std::size_t>(kWide ? 1099511628211ull : 16777619ull);
  std::size_t hash = kBasis;
  for (const wchar_t c : key) {
    hash ^= static_cast<std::size_t>(LowerChar(c));
    hash *= kPrime;
  }
  return hash ^ (hash >> (sizeof(std::size_t) * 4));
}

namespace {

bool SameKey(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

}  // namespace

Node* Nodes::KeyIndex::Find(std::wstring_view key, std::size_t hash) const {
  if (m_Slots.empty()) return nullptr;
  const std::size_t mask = m_Slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Node* node = m_Slots[at];
    if (!node) return nullptr;
    if (node->m_KeyHash == hash && SameKey(key, node->Key())) return node;
  }
}

void Nodes::KeyIndex::Insert(Node& node) {
  if ((m_Used + 1) * 2 > m_Slots.size()) Grow();  // at most half full: probes stay short
  const std::size_t mask = m_Slots.size() - 1;
  std::size_t at = node.m_KeyHash & mask;
  while (m_Slots[at]) at = (at + 1) & mask;
  m_Slots[at] = &node;
  ++m_Used;
}

void Nodes::KeyIndex::Grow() {
  std::vector<Node*> grown(m_Slots.empty() ? 64 : m_Slots.size() * 2, nullptr);
  const std::size_t mask = grown.size() - 1;
  for (Node* node : m_Slots) {
    if (!node) continue;
    std::size_t at = node->m_KeyHash & mask;
    while (grown[at]) at = (at + 1) & mask;
    grown[at] = node;
  }
  m_Slots.swap(grown);
}

void Nodes::KeyIndex::Clear() {
  std::fill(m_Slots.begin(), m_Slots.end(), nullptr);
  m_Used = 0;
}

// ---- Nodes ------------------------------------------------------------------

Node* Nodes::Find(std::wstring_view key) {
  if (key.empty()) return nullptr;
  return m_ByKey.Find(key, KeyIndex::Hash(key));
}

Node& Nodes::Item(std::size_t index) {
  if (index < 1 || index > m_Count) Raise(err::kIndexOutOfBounds);
  return m_Nodes[index - 1];
}

void Nodes::SetDropHighlight(Node* node) {
  m_DropHighlight = node;
  if (m_View) m_View->DropHighlightChanged(node);
}

void Nodes::Clear() {
  if (m_Count == 0) return;
  m_DropHighlight = nullptr;
  m_ByKey.Clear();
  m_Count = 0;
  if (m_View) m_View->Cleared();
}

Node& Nodes::Insert(Node* parent, const std::wstring& key, const std::wstring& text, std::int16_t image) {
  // The node counts only once its key is in the index, so a failing add
  // leaves no trace: a node made or renewed for it waits for the next add.
  const bool keyed = !key.empty();
  const std::size_t hash = keyed ? KeyIndex::Hash(key) : 0;
  if (keyed && m_ByKey.Find(key, hash)) KeyNotUnique();
  const std::size_t index = m_Count + 1;
  Node* node = nullptr;
  if (m_Count < m_Nodes.size()) {
    node = &m_Nodes[m_Count];
    node->Renew(parent, index, key, text, image);
  } else {
    node = &m_Nodes.emplace_back(*this, parent, index, key, text, image);
  }
  if (keyed) {
    node->m_KeyHash = hash;
    m_ByKey.Insert(*node);
  }
  ++m_Count;
  if (m_View) m_View->NodeAdded(*node);
  return *node;
}

}  // namespace kdr::browser

// The template tree of a built dialog: filling it from the walker's reports,
// selecting the last template used, and the tree's event handlers.
#include "browser/TemplateBrowser.h"

#include <vector>

#include "browser/ResolveLink.h"
#include "base/ScopeGuard.h"
#include "base/Text.h"

namespace kdr::browser {
namespace {

// The walker's two passes over a filled folder, and its limit: fixed by the
// host's contract.
constexpr std::int32_t kWalkFolders = 2;
constexpr std::int32_t kWalkFiles = 0;
constexpr std::int16_t kWalkLimit = 100;

// Whether the last three characters of name (all of it when shorter),
// upper-cased, are upper; without making strings, as every item asks.
bool LastThreeUpperCasedAre(std::wstring_view name, std::wstring_view upper) {
  const std::wstring_view tail = name.substr(name.size() > 3 ? name.size() - 3 : 0);
  if (tail.size() != upper.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (UpperChar(tail[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

TemplateBrowser::TemplateBrowser(BrowserContext context)
    : m_Ctx(std::move(context)), m_Nodes(m_Ctx.view, this), m_Walker(m_Ctx.host.CreateDirWalker(*this, m_Ctx.window)) {
  if (!m_Walker) Raise(err::kCannotCreateObject);
  m_Ctx.appExtension = UpperCase(m_Ctx.appExtension);
}

TemplateBrowser::~TemplateBrowser() = default;

host::DirWalker& TemplateBrowser::DirWalk1() {
  if (!m_Walker) Raise(err::kObjectNotSet);
  return *m_Walker;
}

void TemplateBrowser::ReleaseWalker() {
  m_WalkerReleased = true;
  if (m_Depth.Idle()) m_Walker.reset();
}

// ---- Filling ----------------------------------------------------------------

void TemplateBrowser::Refill(const std::function<void()>& fill) {
  // What the user made of the tree, by key: the nodes go, their keys stay.
  struct OpenFolder {
    std::wstring key;
    std::int16_t image;
  };
  std::vector<OpenFolder> open;
  for (Node& node : m_Nodes) {
    if (node.Expanded() && node.KeySize() != 0) open.push_back({node.Key(), node.Image()});
  }
  const std::wstring current = m_CurrentNode ? m_CurrentNode->Key() : std::wstring();
  const Node* const highlight = m_Nodes.DropHighlight();
  const std::wstring highlighted = highlight ? highlight->Key() : std::wstring();
  m_CurrentNode = nullptr;
  m_Nodes.Clear();
  m_Roots.clear();
  const ScopeGuard noRoots([this] { m_Roots.clear(); });

  fill();

  for (const auto& folder : open) {
    Node* node = m_Nodes.Find(folder.key);
    if (!node || node->Image() != kImageClosedFolder) continue;  // gone, or a file now
    node->SetImage(folder.image);
    node->SetExpanded(true);
  }
  if (!current.empty()) m_CurrentNode = m_Nodes.Find(current);
  if (Node* node = highlighted.empty() ? nullptr : m_Nodes.Find(highlighted)) m_Nodes.SetDropHighlight(node);
}

void TemplateBrowser::PopulateTreeView(const std::wstring& folderPath, const std::wstring& label) {
  Guarded(m_Ctx.sink, L"kdrFileNew.FFileNew PopulateTreeView", [&] {
    Node& root = m_Nodes.Add(folderPath, label, kImageClosedFolder);
    root.SetExpanded(false);
    Walk(folderPath);
  });
}

void TemplateBrowser::PopulateTreeViewWithLink(const std::wstring& parentPath, const std::wstring& folderName,
                                               const std::wstring& target) {
  Guarded(m_Ctx.sink, L"kdrFileNew.FFileNew PopulateTreeViewWithLink", [&] {
    const std::wstring text = DropLastChars(folderName, 4);
    // A root of this fill, or a folder above one, is met again as a key
    // already in the tree would be, even before that root is added.
    if (LeadsToARoot(target)) Raise(err::kKeyNotUnique);
    // Fails when the target is already in the tree, which also keeps a
    // shortcut to an ancestor from being walked again.
    Node& node = m_Nodes.Add(parentPath, Relationship::Child, target, text, kImageClosedFolder);
    node.SetExpanded(false);
    Walk(target);
  });
}

bool TemplateBrowser::LeadsToARoot(const std::wstring& target) const {
  if (m_Roots.empty()) return false;
  std::wstring folder = LowerCase(target);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  for (const std::wstring& root : m_Roots) {
    if (root == folder) return true;
    if (root.size() > folder.size() && root.compare(0, folder.size(), folder) == 0 && root[folder.size()] == L'\\') {
      return true;
    }
  }
  return false;
}

// The two passes over a folder just added: its folders, then its files; the
// walker reports each item to DirWalk1_ItemFound.
void TemplateBrowser::Walk(const std::wstring& folderPath) {
  // A call of the browser's own (no hold: its caller holds).
  const HandlerEntry entry(nullptr, m_Depth, [this] { return !m_WalkerReleased; });
  if (!entry) return;
  const auto shells = m_Ctx.shells.Reuse();  // for the shortcuts the walks report
  m_Walker->SetWalkLimit(kWalkLimit);
  // Each walk gets its own copy: the walker takes the folder by reference.
  std::wstring folder = folderPath;
  m_Walker->Walk(kWalkFolders, L"*.", folder);
  if (m_WalkerReleased) return;
  folder = folderPath;
  m_Walker->Walk(kWalkFiles, L"*.*", folder);
}

void TemplateBrowser::DirWalk1_ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                                         const std::wstring& fileName) {
  // Held: a report may come from outside a walk of ours. Every failure here
  // is ignored: the failing step is skipped and the walker's next report is
  // handled as usual. ResolveLink and PopulateTreeViewWithLink report their own.
  const HandlerEntry entry = Enter([this] { return !m_WalkerReleased; });
  if (!entry) return;
  if (m_OnItem) IgnoringFailure(m_OnItem);
  IgnoringFailure([&] {
    if (!folderName.empty()) {
      if (LastThreeUpperCasedAre(folderName, L"LNK")) {
        const std::wstring target = ResolveLink(m_Ctx.sink, m_Ctx.shells, KeyIn(parentPath, folderName));
        if (!target.empty()) PopulateTreeViewWithLink(parentPath, folderName, target);
      } else {
        m_Nodes.Add(parentPath, Relationship::Child, KeyIn(parentPath, folderName), folderName, kImageClosedFolder);
      }
      return;
    }
    if (fileName.empty()) return;

    if (LastThreeUpperCasedAre(fileName, L"LNK")) {
      // A shortcut to a shortcut leads on to its template: the host is
      // never handed a shortcut as one.
      const std::wstring target = ResolveTemplateLink(m_Ctx.sink, m_Ctx.shells, KeyIn(parentPath, fileName));
      std::wstring text;  // stays empty when the name is too short to cut
      IgnoringFailure([&] { text = DropLastChars(fileName, 4); });
      m_Nodes.Add(parentPath, Relationship::Child, target, text, kImageTemplate);
    } else if (LastThreeUpperCasedAre(fileName, L"KDR") || LastThreeUpperCasedAre(fileName, m_Ctx.appExtension)) {
      m_Nodes.Add(parentPath, Relationship::Child, KeyIn(parentPath, fileName), fileName, kImageTemplate);
    }
  });
}

// A node copies its key, and a resolution reads the path, before anything
// else runs, so one buffer serves every item (a library's worth of them, one
// after another).
const std::wstring& TemplateBrowser::KeyIn(const std::wstring& folder, const std::wstring& name) {
  m_Key.assign(folder).append(1, L'\\').append(name);
  return m_Key;
}

// ---- Selection and buttons -----------------------------------------------------

Node* TemplateBrowser::SelectNode(const std::wstring& templateKey) {
  Node* result = nullptr;
  Guarded(m_Ctx.sink, L"kdrFileNew.FFileNew SelectNode", [&] {
    Node* found = nullptr;
    if (!templateKey.empty()) {
      // Keys are unique without regard to case, so the one candidate is the
      // first exact match if it matches exactly at all.
      Node* candidate = m_Nodes.Find(templateKey);
      if (candidate && candidate->Key() == templateKey) found = candidate;
    } else {
      for (Node& node : m_Nodes) {
        if (EndsWithNoCase(node.Text(), L".kdr")) {
          found = &node;
          break;
        }
      }
    }
    if (!found) return;
    m_Nodes.SetDropHighlight(found);
    found->EnsureVisible();  // may raise Expand, which clears m_CurrentNode
    result = found;
    m_CurrentNode = found;
  });
  return result;
}

bool TemplateBrowser::IsNodeValid(const Node* node) {
  bool valid = false;
  Guarded(m_Ctx.sink, L"kdrFileNew.FFileNew IsNodeValid",
          [&] { valid = node != nullptr && node->Text().find(L'.') != std::wstring::npos; });
  return valid;
}

void TemplateBrowser::ReSetGUI(const Node* node) {
  Guarded(m_Ctx.sink, L"kdrFileNew.FFileNew ReSetGUI", [&] {
    const bool enabled = IsNodeValid(node);
    m_Ctx.buttons.SetEnabled(Control::cmdOK, enabled);
    m_Ctx.buttons.SetEnabled(Control::cmdSetAsDefault, enabled);
  });
}

// ---- Tree events ---------------------------------------------------------------

void TemplateBrowser::TreeView1_Collapse(Node& node) {
  Enter().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew TreeView1_Collapse", [&] {
    node.SetImage(kImageClosedFolder);
    m_CurrentNode = nullptr;
    ReSetGUI(nullptr);
  });
}

void TemplateBrowser::TreeView1_Expand(Node& node) {
  Enter().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew TreeView1_Expand", [&] {
    node.SetImage(kImageOpenFolder);
    m_CurrentNode = nullptr;
    ReSetGUI(nullptr);
  });
}

void TemplateBrowser::TreeView1_NodeClick(Node& node) {
  Enter().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew TreeView1_NodeClick", [&] {
    m_CurrentNode = &node;
    ReSetGUI(m_CurrentNode);
  });
}

void TemplateBrowser::TreeView1_DblClick() {
  Enter().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew TreeView1_DblClick", [&] {
    if (m_Ctx.buttons.Enabled(Control::cmdOK)) m_Ctx.runOk();
  });
}

void TemplateBrowser::TreeView1_MouseDown(std::int16_t, std::int16_t, float, float) {
  Enter().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew TreeView1_MouseDown", [&] { m_Nodes.SetDropHighlight(nullptr); });
}

}  // namespace kdr::browser

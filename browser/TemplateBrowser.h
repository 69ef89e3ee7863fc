// The template tree of a built dialog: filling it through the directory
// walker, and keeping the current template and the OK and Set as Default
// buttons in line with the user's work in the tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Failure.h"
#include "base/HandlerEntry.h"
#include "base/NonCopyable.h"
#include "base/Text.h"
#include "browser/ShellPort.h"
#include "browser/TreeNodes.h"
#include "contract/ControlIds.h"
#include "host/HostPorts.h"

namespace kdr::browser {

// The two buttons' enabled flags, as the browser sets and reads them.
class ButtonFlags : public NonCopyable {
 public:
  virtual ~ButtonFlags() = default;
  virtual void SetEnabled(Control control, bool enabled) = 0;
  virtual bool Enabled(Control control) = 0;
};

struct BrowserContext {
  FailureSink& sink;
  host::HostPlatform& host;  // creates the walker
  ShellFactory& shells;
  ButtonFlags& buttons;
  TreeViewObserver* view;        // may be null (no window)
  host::ContainerWindow window;  // the walker's container (0: none)
  std::wstring appExtension;     // the host's document extension as known so far (kept upper-cased)
  std::function<void()> runOk;   // cmdOK_Click, for a double click
  KeepAlive* keeper;             // held by the walker's reports (may be null)
};

class TemplateBrowser final : public host::WalkerEvents, public TreeEvents {
 public:
  // Creates DirWalk1 (throws when it cannot be created).
  explicit TemplateBrowser(BrowserContext context);
  ~TemplateBrowser() override;

  Nodes& TreeNodes() { return m_Nodes; }
  // Throws once the walker was let go.
  host::DirWalker& DirWalk1();
  // Lets go of the walker (the dialog closed): its reports reach nothing
  // from now on and no walk starts. A walk under way keeps it until the walk
  // returns.
  void ReleaseWalker();
  Node* CurrentNode() const { return m_CurrentNode; }
  // The host's document extension, whose files are templates too, for the
  // fills from now on.
  void SetAppExtension(std::wstring_view extension) { m_Ctx.appExtension = UpperCase(extension); }

  // Fills the tree afresh from the walks that fill starts (the calls of
  // PopulateTreeView): the nodes of the last fill go first. Folders that were
  // open and still are folders open again, and the current node and the drop
  // highlight move to the new nodes of their keys, without events. Failures
  // of fill reach the caller.
  void Refill(const std::function<void()>& fill);

  // Runs for every item the walker reports from now on (none: nothing).
  void SetOnItem(std::function<void()> onItem) { m_OnItem = std::move(onItem); }

  // The roots this fill will add, known before the first walk: a folder
  // shortcut to one of them, or to a folder above one, is met again and not
  // walked, so each root shows as itself. Cleared by the next Refill.
  void SetRoots(const std::vector<std::wstring>& roots) {
    m_Roots.clear();
    for (const std::wstring& root : roots) m_Roots.push_back(LowerCase(root));
  }

  void PopulateTreeView(const std::wstring& folderPath, const std::wstring& label);
  void PopulateTreeViewWithLink(const std::wstring& parentPath, const std::wstring& folderName,
                                const std::wstring& target);
  Node* SelectNode(const std::wstring& templateKey);
  bool IsNodeValid(const Node* node);
  void ReSetGUI(const Node* node);

  // WalkerEvents
  void DirWalk1_ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                          const std::wstring& fileName) override;
  // TreeEvents
  void TreeView1_Collapse(Node& node) override;
  void TreeView1_Expand(Node& node) override;
  void TreeView1_NodeClick(Node& node) override;
  void TreeView1_DblClick() override;
  void TreeView1_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override;

 private:
  // The one way into a handler: the walker's reports and the tree's events
  // hold the command object, are counted and go on while ready allows.
  template <class Ready>
  HandlerEntry Enter(Ready&& ready) {
    return HandlerEntry(m_Ctx.keeper, m_Depth, std::forward<Ready>(ready));
  }
  HandlerEntry Enter() {
    return Enter([] { return true; });
  }

  void Walk(const std::wstring& folderPath);
  bool LeadsToARoot(const std::wstring& target) const;
  // folder & "\" & name, for an add or a resolution.
  const std::wstring& KeyIn(const std::wstring& folder, const std::wstring& name);

  BrowserContext m_Ctx;
  Nodes m_Nodes;
  std::vector<std::wstring> m_Roots;  // lower-cased
  std::unique_ptr<host::DirWalker> m_Walker;
  bool m_WalkerReleased = false;
  // Walks, reports and events under way: a walker let go of meanwhile goes
  // once the outermost returns.
  CallDepth m_Depth{[this] {
    if (m_WalkerReleased) m_Walker.reset();
  }};
  Node* m_CurrentNode = nullptr;
  std::wstring m_Key;  // KeyIn's buffer
  std::function<void()> m_OnItem;
};

}  // namespace kdr::browser

// The template tree of a built dialog: filling it through the directory
// walker, and keeping the current template and the OK and Set as Default
// buttons in line with the user's work in the tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "browser/ShellPort.h"
#include "browser/TreeNodes.h"
#include "contract/ControlIds.h"
#include "base/Failure.h"
#include "base/KeepAlive.h"
#include "host/HostPorts.h"

namespace kdr::browser {

// The two buttons' enabled flags, as the browser sets and reads them.
class ButtonFlags {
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
  TreeViewObserver* view;       // may be null (no window)
  std::wstring appExtension;    // the host's document extension as known so far
  std::function<void()> runOk;  // cmdOK_Click, for a double click
  KeepAlive* keeper;            // held by the walker's reports (may be null)
};

class TemplateBrowser final : public host::WalkerEvents, public TreeEvents {
 public:
  // Creates DirWalk1 (throws when it cannot be created).
  explicit TemplateBrowser(BrowserContext context);
  ~TemplateBrowser() override;

  Nodes& TreeNodes() { return m_Nodes; }
  host::DirWalker& DirWalk1() { return *m_Walker; }
  Node* CurrentNode() const { return m_CurrentNode; }
  // The host's document extension, whose files are templates too, for the
  // fills from now on.
  void SetAppExtension(std::wstring extension) { m_Ctx.appExtension = std::move(extension); }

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
  void Walk(const std::wstring& folderPath);

  BrowserContext m_Ctx;
  Nodes m_Nodes;
  std::unique_ptr<host::DirWalker> m_Walker;
  Node* m_CurrentNode = nullptr;
};

}  // namespace kdr::browser

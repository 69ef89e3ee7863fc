// Fakes of what the template browser drives besides the host: the OK and Set
// as Default buttons, the view that mirrors the node model, and a recorder of
// the tree's events. Each records into an EventLog and has failure switches.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "browser/TemplateBrowser.h"
#include "browser/TreeNodes.h"
#include "contract/ControlIds.h"
#include "base/Failure.h"
#include "base/Text.h"
#include "dialog/DialogControls.h"
#include "fakes/EventLog.h"

namespace kdr::test {

inline constexpr std::int32_t kFakeFailure = 2002;

// The control's name in the table of the dialog's controls.
inline std::string ControlName(Control control) {
  const dialog::DialogControl* row = dialog::FindControl(control);
  return row ? ToUtf8(row->name) : "control" + std::to_string(static_cast<int>(control));
}

[[noreturn]] inline void FakeFails(const std::string& what) {
  throw Failure(FailureDetails{kFakeFailure, L"Fake", FromUtf8(what + " failed"), {}, 0});
}

class FakeButtons : public browser::ButtonFlags {
 public:
  explicit FakeButtons(EventLog& log) : m_Log(log) {}
  std::map<Control, bool> enabled;  // absent: enabled, as designed
  std::set<Control> failingSet;     // SetEnabled throws for these
  bool failRead = false;

  void SetEnabled(Control control, bool value) override {
    m_Log.Add(ControlName(control) + ".Enabled=" + (value ? "True" : "False"));
    if (failingSet.count(control)) FakeFails("SetEnabled");
    enabled[control] = value;
  }
  bool Enabled(Control control) override {
    if (failRead) FakeFails("Enabled");
    const auto it = enabled.find(control);
    return it == enabled.end() || it->second;
  }
  // Both buttons in the state ReSetGUI must keep them in: the same value.
  bool Both(bool value) { return Enabled(Control::cmdOK) == value && Enabled(Control::cmdSetAsDefault) == value; }

 private:
  EventLog& m_Log;
};

class FakeTreeView : public browser::TreeViewObserver {
 public:
  explicit FakeTreeView(EventLog& log) : m_Log(log) {}
  std::vector<const browser::Node*> added;
  std::vector<const browser::Node*> scrolledTo;
  const browser::Node* dropHighlight = nullptr;
  bool failNodeChanged = false;

  void NodeAdded(const browser::Node& node) override { added.push_back(&node); }
  void NodeChanged(const browser::Node& node) override {
    m_Log.Add("view.Changed(" + ToUtf8(node.Key()) + ",image=" + std::to_string(node.Image()) +
              ",expanded=" + (node.Expanded() ? "True" : "False") + ")");
    if (failNodeChanged) FakeFails("NodeChanged");
  }
  void EnsureVisible(const browser::Node& node) override {
    m_Log.Add("view.EnsureVisible(" + ToUtf8(node.Key()) + ")");
    scrolledTo.push_back(&node);
  }
  void DropHighlightChanged(const browser::Node* node) override {
    m_Log.Add("view.DropHighlight(" + (node ? ToUtf8(node->Key()) : std::string("none")) + ")");
    dropHighlight = node;
  }
  void Cleared() override {
    m_Log.Add("view.Cleared");
    added.clear();
    scrolledTo.clear();
    dropHighlight = nullptr;
  }

 private:
  EventLog& m_Log;
};

// Records the tree's events as the node model raises them.
class RecordingTreeEvents : public browser::TreeEvents {
 public:
  explicit RecordingTreeEvents(EventLog& log) : m_Log(log) {}
  void TreeView1_Collapse(browser::Node& node) override { m_Log.Add("Collapse(" + ToUtf8(node.Key()) + ")"); }
  void TreeView1_Expand(browser::Node& node) override {
    m_Log.Add("Expand(" + ToUtf8(node.Key()) + ",expanded=" + (node.Expanded() ? "True" : "False") + ")");
  }
  void TreeView1_NodeClick(browser::Node& node) override { m_Log.Add("NodeClick(" + ToUtf8(node.Key()) + ")"); }
  void TreeView1_DblClick() override { m_Log.Add("DblClick"); }
  void TreeView1_MouseDown(std::int16_t, std::int16_t, float, float) override { m_Log.Add("MouseDown"); }

 private:
  EventLog& m_Log;
};

}  // namespace kdr::test

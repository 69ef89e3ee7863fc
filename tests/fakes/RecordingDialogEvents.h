// A stand-in for the dialog logic behind a real window: records every event
// the window raises, in order, lets a test act on an event (to hide the
// window, say), take keys, and make handlers fail.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "base/Failure.h"
#include "base/Text.h"
#include "dialog/DialogWindow.h"
#include "fakes/EventLog.h"
#include "fakes/FakeTreeView.h"

namespace kdr::test {

class RecordingDialogEvents final : public dialog::DialogEvents {
 public:
  explicit RecordingDialogEvents(EventLog& log) : m_Log(log) {}

  // Runs after each event is recorded, with the record.
  std::function<void(const std::string& event)> after;
  // Keys that Form_KeyDown takes (sets to 0), as a handler may.
  std::set<std::int16_t> takenKeys;
  // Handlers (by name) that throw once they have recorded and run `after`.
  std::set<std::string> failing;
  // Where the last mouse press was, in twips.
  float mouseX = -1;
  float mouseY = -1;

  void Form_Load() override { Record("Form_Load", "Form_Load"); }
  void Form_KeyDown(std::int16_t& keyCode, std::int16_t shift) override {
    const std::int16_t key = keyCode;
    if (takenKeys.count(key)) keyCode = 0;
    Record("Form_KeyDown", "Form_KeyDown(" + std::to_string(key) + "," + std::to_string(shift) + ")");
  }
  void Form_CloseRequested() override { Record("Form_CloseRequested", "Form_CloseRequested"); }
  // Recorded by the handler's name: "cmdOK_Click".
  void Click(Control button) override {
    const std::string handler = ControlName(button) + "_Click";
    Record(handler, handler);
  }
  void TreeView1_Collapse(browser::Node& node) override {
    Record("TreeView1_Collapse", "TreeView1_Collapse(" + ToUtf8(node.Key()) + ")");
  }
  void TreeView1_Expand(browser::Node& node) override {
    Record("TreeView1_Expand", "TreeView1_Expand(" + ToUtf8(node.Key()) + ")");
  }
  void TreeView1_NodeClick(browser::Node& node) override {
    Record("TreeView1_NodeClick", "TreeView1_NodeClick(" + ToUtf8(node.Key()) + ")");
  }
  void TreeView1_DblClick() override { Record("TreeView1_DblClick", "TreeView1_DblClick"); }
  void TreeView1_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override {
    mouseX = x;
    mouseY = y;
    Record("TreeView1_MouseDown", "TreeView1_MouseDown(" + std::to_string(button) + "," + std::to_string(shift) + ")");
  }

 private:
  void Record(const std::string& name, const std::string& entry) {
    m_Log.Add(entry);
    if (after) after(entry);
    if (failing.count(name)) {
      throw Failure(FailureDetails{2003, L"RecordingDialogEvents", FromUtf8(name + " failed"), {}, 0});
    }
  }

  EventLog& m_Log;
};

}  // namespace kdr::test

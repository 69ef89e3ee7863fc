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
#include "fakes/FailSwitches.h"
#include "fakes/FakeTreeView.h"

namespace kdr::test {

// The handlers, by which a test makes one fail (a button's click by its
// handler's name).
enum class DialogHandler {
  Form_Load,
  Form_KeyDown,
  Form_CloseRequested,
  cmdOK_Click,
  cmdCancel_Click,
  cmdSetAsDefault_Click,
  cmdHelp_Click,
  TreeView1_Collapse,
  TreeView1_Expand,
  TreeView1_NodeClick,
  TreeView1_DblClick,
  TreeView1_MouseDown,
};
constexpr std::string_view NameOf(DialogHandler handler) {
  constexpr std::string_view kNames[] = {"Form_Load",           "Form_KeyDown",       "Form_CloseRequested",
                                         "cmdOK_Click",         "cmdCancel_Click",    "cmdSetAsDefault_Click",
                                         "cmdHelp_Click",       "TreeView1_Collapse", "TreeView1_Expand",
                                         "TreeView1_NodeClick", "TreeView1_DblClick", "TreeView1_MouseDown"};
  return MemberName(kNames, handler);
}

class RecordingDialogEvents final : public dialog::DialogEvents {
 public:
  explicit RecordingDialogEvents(EventLog& log) : m_Log(log) {}

  // Runs after each event is recorded, with the record.
  std::function<void(const std::string& event)> after;
  // Keys that Form_KeyDown takes (sets to 0), as a handler may.
  std::set<std::int16_t> takenKeys;
  // Handlers that throw once they have recorded and run `after`.
  std::set<DialogHandler> failing;
  // Where the last mouse press was, in twips.
  float mouseX = -1;
  float mouseY = -1;

  void Form_Load() override { Record(DialogHandler::Form_Load, "Form_Load"); }
  void Form_KeyDown(std::int16_t& keyCode, std::int16_t shift) override {
    const std::int16_t key = keyCode;
    if (takenKeys.count(key)) keyCode = 0;
    Record(DialogHandler::Form_KeyDown, "Form_KeyDown(" + std::to_string(key) + "," + std::to_string(shift) + ")");
  }
  void Form_CloseRequested() override { Record(DialogHandler::Form_CloseRequested, "Form_CloseRequested"); }
  // Recorded by the handler's name: "cmdOK_Click".
  void Click(Control button) override {
    const std::string handler = ControlName(button) + "_Click";
    m_Log.Add(handler);
    if (after) after(handler);
    for (const DialogHandler named : failing) {
      if (NameOf(named) == handler) Fail(named);
    }
  }
  void TreeView1_Collapse(browser::Node& node) override {
    Record(DialogHandler::TreeView1_Collapse, "TreeView1_Collapse(" + ToUtf8(node.Key()) + ")");
  }
  void TreeView1_Expand(browser::Node& node) override {
    Record(DialogHandler::TreeView1_Expand, "TreeView1_Expand(" + ToUtf8(node.Key()) + ")");
  }
  void TreeView1_NodeClick(browser::Node& node) override {
    Record(DialogHandler::TreeView1_NodeClick, "TreeView1_NodeClick(" + ToUtf8(node.Key()) + ")");
  }
  void TreeView1_DblClick() override { Record(DialogHandler::TreeView1_DblClick, "TreeView1_DblClick"); }
  void TreeView1_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override {
    mouseX = x;
    mouseY = y;
    Record(DialogHandler::TreeView1_MouseDown,
           "TreeView1_MouseDown(" + std::to_string(button) + "," + std::to_string(shift) + ")");
  }

 private:
  void Record(DialogHandler handler, const std::string& entry) {
    m_Log.Add(entry);
    if (after) after(entry);
    if (failing.count(handler)) Fail(handler);
  }
  [[noreturn]] static void Fail(DialogHandler handler) {
    throw Failure(
        FailureDetails{2003, L"RecordingDialogEvents", FromUtf8(std::string(NameOf(handler)) + " failed"), {}, 0});
  }

  EventLog& m_Log;
};

}  // namespace kdr::test

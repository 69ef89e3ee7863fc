// The dialog's controls, one row each: what the captions, the layout, the
// dispatch of clicks and the tests are made from. A control is added here
// (with its id in the contract and its handler on FFileNew); its window
// follows from its kind (dialog/win32/Win32DialogLayout.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "contract/ControlIds.h"
#include "dialog/FFileNew.h"

namespace kdr::dialog {

enum class ControlKind {
  DefaultButton,  // the button Enter clicks; it opens the button column
  Button,
  Label,
  Tree,  // has no caption
};

// In twips (1/1440 inch), relative to the dialog's client area.
struct Twips {
  int left, top, width, height;
};

struct DialogControl {
  Control id;
  const wchar_t* name;        // its design caption, and the name its handler is known by
  ControlKind kind;
  std::int32_t captionText;   // the language library's string of its caption; 0: none
  Twips place;
  void (FFileNew::*click)();  // what a click on a button runs; null for the others
};

// In tab order, which is also the order of creation.
inline constexpr auto kDialogControls = std::to_array<DialogControl>({
    {Control::cmdOK, L"cmdOK", ControlKind::DefaultButton, 1004, {4545, 360, 2040, 315}, &FFileNew::cmdOK_Click},
    {Control::cmdCancel, L"cmdCancel", ControlKind::Button, 1005, {4545, 795, 2040, 315}, &FFileNew::cmdCancel_Click},
    {Control::cmdSetAsDefault, L"cmdSetAsDefault", ControlKind::Button, 1006, {4545, 1230, 2040, 315},
     &FFileNew::cmdSetAsDefault_Click},
    {Control::cmdHelp, L"cmdHelp", ControlKind::Button, 1007, {4545, 1665, 2040, 315}, &FFileNew::cmdHelp_Click},
    {Control::lblTemplates, L"lblTemplates", ControlKind::Label, 1003, {120, 90, 3975, 255}, nullptr},
    {Control::TreeView1, L"TreeView1", ControlKind::Tree, 0, {120, 360, 4335, 3495}, nullptr},
});

// The dialog's other texts in the language library.
inline constexpr std::int32_t kFormCaptionText = 1002;
inline constexpr std::int32_t kPrimaryRootText = 1008;   // the root of the host's template folder
inline constexpr std::int32_t kRegistryRootText = 1001;  // the root of the registry's template folder

constexpr bool IsButton(ControlKind kind) { return kind == ControlKind::DefaultButton || kind == ControlKind::Button; }

// The control's row; null for one that is not in the table (the dialog itself).
constexpr const DialogControl* FindControl(Control id) {
  for (const auto& control : kDialogControls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

struct Caption {
  Control control;
  std::int32_t text;
};

inline constexpr std::size_t kCaptionCount =
    1 + static_cast<std::size_t>(std::count_if(kDialogControls.begin(), kDialogControls.end(),
                                               [](const DialogControl& c) { return c.captionText != 0; }));

// The dialog's caption and its controls', in the order of their texts'
// numbers, which is the order they are set in.
constexpr std::array<Caption, kCaptionCount> Captions() {
  std::array<Caption, kCaptionCount> captions{};
  std::size_t n = 0;
  captions[n++] = {Control::Form, kFormCaptionText};
  for (const auto& control : kDialogControls) {
    if (control.captionText != 0) captions[n++] = {control.id, control.captionText};
  }
  std::sort(captions.begin(), captions.end(), [](const Caption& a, const Caption& b) { return a.text < b.text; });
  return captions;
}
inline constexpr std::array<Caption, kCaptionCount> kCaptions = Captions();

// What every row must hold, checked as the table is compiled.
constexpr bool WellFormed() {
  int defaults = 0;
  for (std::size_t i = 0; i < kDialogControls.size(); ++i) {
    const auto& row = kDialogControls[i];
    if (row.id == Control::Form) return false;
    if ((row.captionText != 0) == (row.kind == ControlKind::Tree)) return false;
    if (row.kind == ControlKind::DefaultButton) ++defaults;
    for (std::size_t j = 0; j < i; ++j) {
      if (kDialogControls[j].id == row.id) return false;
      if (row.captionText != 0 && kDialogControls[j].captionText == row.captionText) return false;
    }
    if (row.captionText == kFormCaptionText || row.captionText == kPrimaryRootText ||
        row.captionText == kRegistryRootText) {
      return false;
    }
  }
  return defaults == 1;
}
static_assert(WellFormed(), "each control once, with a text of its own unless it is the tree, and one default button");

}  // namespace kdr::dialog

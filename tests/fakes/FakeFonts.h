// Fakes of the font platform: GDI services that record their call order and
// keep each device context's selection, and a container of controls whose
// font writes are recorded and can be made to fail.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/FailSwitches.h"
#include "settings/FontPort.h"

namespace kdr::test {

inline constexpr std::int32_t kFontFailure = 1003;  // the number the fakes' refusals carry

inline std::string Hex(std::uintptr_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + out;
}
template <class Handle>
requires std::is_enum_v<Handle> std::string Hex(Handle handle) { return Hex(static_cast<std::uintptr_t>(handle)); }

// The members each font fake can refuse, and their texts.
enum class FontServicesMember {
  GetStockObject,
  SelectObject,
  GetTextFace,
  GetUserDefaultLCID,
  ReleaseDC,
  DeleteObject
};
enum class FontMember { Name, Size, Charset };
enum class ContainerMember { Kind, Font, Controls, DeviceContext, Window };

constexpr std::string_view NameOf(FontServicesMember member) {
  constexpr std::string_view kNames[] = {"GetStockObject",     "SelectObject", "GetTextFace",
                                         "GetUserDefaultLCID", "ReleaseDC",    "DeleteObject"};
  return MemberName(kNames, member);
}
constexpr std::string_view NameOf(FontMember member) {
  constexpr std::string_view kNames[] = {"Name", "Size", "Charset"};
  return MemberName(kNames, member);
}
constexpr std::string_view NameOf(ContainerMember member) {
  constexpr std::string_view kNames[] = {"Kind", "Font", "Controls", "hDC", "hWnd"};
  return MemberName(kNames, member);
}

// Throws for the members in `failing`.
template <class Member>
struct FontFailSwitches : FailSwitches<Member> {
  void Check(Member member) const {
    if (this->Fails(member)) {
      throw Failure(FailureDetails{kFontFailure, L"FakeFonts", FromUtf8(std::string(NameOf(member)) + " refused"),
                                   L"fonts.chm", 3});
    }
  }
};

class FakeFontServices : public settings::FontServices, public FontFailSwitches<FontServicesMember> {
 public:
  settings::GdiObject guiFont{0x17};         // the stock DEFAULT_GUI_FONT handle
  settings::GdiObject originalObject{0x44};  // what a device context holds before the first selection
  std::wstring face = L"Tahoma";             // the GUI font's face
  std::wstring originalFace = L"System";     // the face of originalObject
  std::uint32_t lcid = 1033;
  bool faceWritesNothing = false;  // GetTextFace fails, leaving the buffer as it was

  std::vector<std::string> calls;  // in order, e.g. "SelectObject(0xdc,0x17)"
  std::map<settings::DeviceContext, settings::GdiObject> selected;
  std::vector<std::pair<settings::WindowHandle, settings::DeviceContext>> released;
  std::vector<settings::GdiObject> deleted;

  // What the device context holds now.
  settings::GdiObject SelectedIn(settings::DeviceContext dc) const {
    auto it = selected.find(dc);
    return it == selected.end() ? originalObject : it->second;
  }

  settings::GdiObject GetStockGuiFont() override {
    calls.push_back("GetStockObject(17)");
    Check(FontServicesMember::GetStockObject);
    return guiFont;
  }
  settings::GdiObject SelectObject(settings::DeviceContext dc, settings::GdiObject object) override {
    calls.push_back("SelectObject(" + Hex(dc) + "," + Hex(object) + ")");
    Check(FontServicesMember::SelectObject);
    // As GDI: nothing selected, null returned.
    if (dc == settings::DeviceContext{} || object == settings::GdiObject{}) return settings::GdiObject{};
    const auto before = SelectedIn(dc);
    selected[dc] = object;
    return before;
  }
  int GetTextFace(settings::DeviceContext dc, int count, wchar_t* buffer) override {
    calls.push_back("GetTextFace(" + Hex(dc) + "," + std::to_string(count) + ")");
    Check(FontServicesMember::GetTextFace);
    if (dc == settings::DeviceContext{} || faceWritesNothing || count <= 0) return 0;
    const std::wstring& text = SelectedIn(dc) == guiFont ? face : originalFace;
    const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(count - 1));
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = L'\0';
    return static_cast<int>(n + 1);
  }
  std::uint32_t GetUserDefaultLCID() override {
    calls.push_back("GetUserDefaultLCID");
    Check(FontServicesMember::GetUserDefaultLCID);
    return lcid;
  }
  void ReleaseDC(settings::WindowHandle window, settings::DeviceContext dc) override {
    calls.push_back("ReleaseDC(" + Hex(window) + "," + Hex(dc) + ")");
    Check(FontServicesMember::ReleaseDC);
    released.emplace_back(window, dc);
  }
  void DeleteObject(settings::GdiObject object) override {
    calls.push_back("DeleteObject(" + Hex(object) + ")");
    Check(FontServicesMember::DeleteObject);
    deleted.push_back(object);
  }
};

// A font whose writes are recorded ("Name=...", "Size=9", "Charset=128")
// and refused for the members in `failing`.
class FakeFontObject : public settings::FontObject, public FontFailSwitches<FontMember> {
 public:
  std::wstring name = L"MS Sans Serif";
  std::int16_t size = 10;
  std::int16_t charset = 0;
  std::vector<std::string> writes;

  void SetName(const std::wstring& face) override {
    writes.push_back("Name=" + ToUtf8(face));
    Check(FontMember::Name);
    name = face;
  }
  void SetSize(std::int16_t points) override {
    writes.push_back("Size=" + std::to_string(points));
    Check(FontMember::Size);
    size = points;
  }
  void SetCharset(std::int16_t value) override {
    writes.push_back("Charset=" + std::to_string(value));
    Check(FontMember::Charset);
    charset = value;
  }
};

class FakeFontControl : public settings::FontedControl {
 public:
  explicit FakeFontControl(bool withFont) : hasFont(withFont) {}
  bool hasFont;
  FakeFontObject font;
  settings::FontObject& Font() override {
    if (!hasFont) {
      throw Failure(FailureDetails{438, L"FakeFonts", L"Object doesn't support this property or method", {}, 0});
    }
    return font;
  }
};

// A form, a user control or neither; records which of its members were
// reached, and refuses those in `failing`.
class FakeFontContainer : public settings::FontContainer, public FontFailSwitches<ContainerMember> {
 public:
  explicit FakeFontContainer(settings::ContainerKind containerKind) : kind(containerKind) {}

  settings::ContainerKind kind;
  settings::DeviceContext dc{0xdc};
  settings::WindowHandle window{0x70};
  FakeFontObject font;
  std::deque<FakeFontControl> controls;  // a deque keeps references stable
  std::vector<std::string> reached;

  FakeFontControl& AddControl(bool withFont = true) { return controls.emplace_back(withFont); }

  settings::ContainerKind Kind() override {
    reached.push_back("Kind");
    Check(ContainerMember::Kind);
    return kind;
  }
  settings::FontObject& Font() override {
    reached.push_back("Font");
    Check(ContainerMember::Font);
    return font;
  }
  std::vector<settings::FontedControl*> Controls() override {
    reached.push_back("Controls");
    Check(ContainerMember::Controls);
    std::vector<settings::FontedControl*> out;
    for (auto& c : controls) out.push_back(&c);
    return out;
  }
  settings::DeviceContext hDC() override {
    reached.push_back("hDC");
    Check(ContainerMember::DeviceContext);
    return dc;
  }
  settings::WindowHandle hWnd() override {
    reached.push_back("hWnd");
    Check(ContainerMember::Window);
    return window;
  }
};

}  // namespace kdr::test

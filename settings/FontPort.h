// What the font internationalisation needs of the platform: the stock GUI font
// and a device context to read its face, the user's locale, and the fonts of
// a container and its controls. Windows adapter:
// settings/win32/Win32FontServices.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/NonCopyable.h"

namespace kdr::settings {

// The platform's handles as the port passes them: opaque, and each its own
// type, so that a window cannot go where a device context is due. The value
// {} is none.
enum class DeviceContext : std::uintptr_t {};
enum class WindowHandle : std::uintptr_t {};
enum class GdiObject : std::uintptr_t {};

class FontServices : public NonCopyable {
 public:
  virtual ~FontServices() = default;
  virtual GdiObject GetStockGuiFont() = 0;  // DEFAULT_GUI_FONT
  virtual GdiObject SelectObject(DeviceContext dc, GdiObject object) = 0;
  // Copies the face, NUL-terminated, into at most count characters; returns
  // the count copied, 0 on failure (then nothing is written).
  virtual int GetTextFace(DeviceContext dc, int count, wchar_t* buffer) = 0;
  virtual std::uint32_t GetUserDefaultLCID() = 0;
  virtual void ReleaseDC(WindowHandle window, DeviceContext dc) = 0;
  virtual void DeleteObject(GdiObject object) = 0;
};

// A font that a control or container exposes. Each write may refuse (throw).
class FontObject : public NonCopyable {
 public:
  virtual ~FontObject() = default;
  virtual void SetName(const std::wstring& face) = 0;
  virtual void SetSize(std::int16_t points) = 0;
  virtual void SetCharset(std::int16_t charset) = 0;
};

class FontedControl : public NonCopyable {
 public:
  virtual ~FontedControl() = default;
  // Throws when the control exposes no Font.
  virtual FontObject& Font() = 0;
  // The Font, or null for a control that has none: passing over such a
  // control throws nothing (the first exception of a process sets up the
  // unwinder, a good part of a millisecond of the first opening). By
  // default Font().
  virtual FontObject* ExposedFont() { return &Font(); }
};

enum class ContainerKind : std::uint8_t { Form, UserControl, Neither };

class FontContainer : public NonCopyable {
 public:
  virtual ~FontContainer() = default;
  virtual ContainerKind Kind() = 0;
  virtual FontObject& Font() = 0;
  virtual std::vector<FontedControl*> Controls() = 0;  // in the collection's order
  virtual DeviceContext hDC() = 0;
  virtual WindowHandle hWnd() = 0;
};

}  // namespace kdr::settings

// Window order, HTML Help and the wait cursor. Windows adapter:
// dialog/win32/Win32Desktop.cpp (SetWindowPos of user32; HtmlHelpW of
// hhctrl.ocx, loaded at the call; SetCursor).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/NonCopyable.h"

namespace kdr::dialog {

inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kHhHelpContext = 15;  // fixed by the host's contract
inline constexpr std::uint32_t kHelpTopic = 74696;    // fixed by the host's contract

class Desktop : public NonCopyable {
 public:
  virtual ~Desktop() = default;
  // The result is ignored by the callers.
  virtual void SetWindowPos(std::int32_t window, std::uintptr_t insertAfter, int x, int y, int cx, int cy,
                            std::uint32_t flags) = 0;
  // Throws a Failure, and shows nothing, when the help function cannot be
  // reached or cannot take the file.
  virtual void HtmlHelp(std::uintptr_t owner, const std::wstring& file, std::uint32_t command, std::uint32_t data) = 0;
  // The wait cursor in place of the one the user's thread shows; the one it
  // replaced, which RestoreCursor puts back.
  virtual std::uintptr_t ShowWaitCursor() = 0;
  virtual void RestoreCursor(std::uintptr_t previous) = 0;
  // The time now, to tell how long work on the user's thread has lasted.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

// The wait cursor over a long piece of work on the user's thread, which
// pumps no messages meanwhile: shown once the work has lasted a moment, the
// cursor before it back when the work ends. Failures of the desktop's calls
// are ignored: the cursor is no part of the work.
class BusyCursor {
 public:
  static constexpr std::chrono::milliseconds kMoment{250};

  explicit BusyCursor(Desktop& desktop);
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  // The work goes on (an item of a fill: a reading of the clock).
  void StillBusy();

 private:
  Desktop& m_Desktop;
  std::chrono::steady_clock::time_point m_Start;
  bool m_Shown = false;
  std::uintptr_t m_Previous = 0;
};

}  // namespace kdr::dialog

// Helpers the Windows tests share: where the build's files are, folder trees
// made and removed on disk, registry keys closed on every path, the classes
// COM knows, and pictures as drawn.
#pragma once

#include "base/win32/Handle.h"
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kdr::test::winsupport {

// ---- Places -------------------------------------------------------------------------

std::wstring ExecutableFolder();
// The build's folder, which holds the component, its language libraries and
// the stand-ins: that of KDR_COMPONENT_DLL (as CTest gives it; a Unix path
// lies on drive Z: under Wine), else two levels above the test executable.
std::wstring BuildFolder();

// ---- Files and folders --------------------------------------------------------------

// Deletes the file or the folder with everything in it, read-only files
// included, and links to folders without going into them; whatever cannot go
// is left.
void RemoveTree(const std::wstring& path);

// The names in a folder, sorted, without "." and "..".
std::vector<std::wstring> NamesIn(const std::wstring& folder);

bool FileExists(const std::wstring& path);

// A shortcut file made with the shell's link object; throws a Failure when
// it cannot be made.
void MakeShortcut(const std::wstring& file, const std::wstring& target);

// A link at link (which must not exist) leading to the folder target: a
// junction where the file system makes them, under Wine (whose file system
// makes none) a Unix symbolic link made by the system's ln. False when
// neither can be made.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target);
// Removes such a link itself, never what it leads to. A link whose target is
// gone cannot be seen under Wine: remove links before their targets.
void RemoveFolderLink(const std::wstring& link);

// A file system of its own (a small tmpfs, by the system's mount) on the
// empty folder for the scope, under Wine run as root; mounted() is false
// where that is not permitted.
class ScratchMount {
 public:
  explicit ScratchMount(std::wstring folder);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  bool mounted() const { return m_Mounted; }

 private:
  std::wstring m_Folder;
  bool m_Mounted = false;
};

// The folder's times set an hour back, as those of a folder untouched for a
// while; false when they cannot be set.
bool AgeFolder(const std::wstring& folder);

// A file's bytes; "" when it cannot be read.
std::string ReadBytes(const std::wstring& path);

// The parts of text between separators (one part when there is none).
std::vector<std::string> Split(const std::string& text, const std::string& separator);

// A fresh folder under the user's temporary folder, "<prefix>-<8 hex digits>",
// removed with all in it.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& path() const { return m_Path; }
  std::wstring operator/(const std::wstring& relative) const { return m_Path + L"\\" + relative; }
  // Makes the folder (and those above it); its path.
  std::wstring Folder(const std::wstring& relative) const;
  // Writes the file (making its folder); its path. A file that cannot be
  // written fails the test.
  std::wstring File(const std::wstring& relative, const std::string& content = "x") const;
  // The names in the folder itself or in one below it.
  std::vector<std::wstring> Names(const std::wstring& relative = L"") const;

 private:
  std::wstring m_Path;
};

// ---- Registry and classes -----------------------------------------------------------

// An open registry key (or none), closed on every path.
using Key = kdr::win32::UniqueKey;
// The key root\path opened for reading; none when it cannot be opened.
Key OpenKey(HKEY root, const std::wstring& path);

// Each picture of an image list drawn as the tree draws it, over the
// background colour: 0xRRGGBB pixels, row by row from the top.
std::vector<std::vector<std::uint32_t>> DrawnPictures(HIMAGELIST images, std::uint32_t background);

// The dialog's own picture of palette indexes in the same form, white (the
// transparent colour) as the background; an index the pictures may not use
// gives a colour that no drawing has.
std::vector<std::uint32_t> AsDrawn(const std::vector<std::uint8_t>& indexes, std::uint32_t background);

// "{...}", as the registry writes a GUID.
std::wstring GuidText(REFGUID guid);

// True when a piece answers for clsid in this prefix (in process or out of
// it), so that a test of its absence cannot run.
bool ClassAnswers(REFCLSID clsid);

}  // namespace kdr::test::winsupport

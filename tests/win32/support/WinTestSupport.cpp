// Helpers the Windows tests share: places, files, registry keys and classes.
#include "tests/win32/support/WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <cwchar>

#include "base/Text.h"
#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "dialog/TreePictures.h"

#include <shlobj.h>
#include <winioctl.h>

namespace kdr::test::winsupport {

using kdr::win32::ComPtr;
using kdr::win32::ThrowIfFailed;
using kdr::win32::UniqueKernelHandle;

// ---- Places -------------------------------------------------------------------------

namespace {

std::wstring FullPath(std::wstring path) {
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  std::wstring full(MAX_PATH, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  return full;
}

}  // namespace

std::wstring ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  // Cuts before the last backslash, so C:\b\tests\win32\t.exe gives C:\b\tests\win32 with no
  // trailing backslash; callers add their own.
  return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring BuildFolder() {
  // A variable that is set but empty counts as unset, which also keeps front() below from being
  // called on an empty string.
  if (const char* given = std::getenv("KDR_COMPONENT_DLL"); given != nullptr && *given != '\0') {
    std::wstring path = FromUtf8(given);
    if (path.front() == L'/') path = L"Z:" + path;  // a Unix path lies on drive Z: under Wine
    // Both separators are looked for because a Unix path still has its forward slashes here;
    // FullPath converts them afterwards.
    return FullPath(path.substr(0, path.find_last_of(L"\\/")));
  }
  return FullPath(ExecutableFolder() + L"\\..\\..");
}

// ---- Files and folders --------------------------------------------------------------

void RemoveTree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // for a folder link. A link to a file is left to DeleteFileW below, which removes the link
  // itself.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RemoveFolderLink(path);  // never into it: what it leads to is not the tree's
    return;
  }
  // Read-only files made by a test would stop the removal.
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // DeleteFileW refuses a folder, so getting past this line means a folder or something that
  // cannot go.
  if (::DeleteFileW(path.c_str())) return;
  // The names are collected before the first deletion, so the search does not run over a folder
  // that is changing. The folder must be empty before RemoveDirectoryW can take it.
  for (const std::wstring& name : NamesIn(path)) RemoveTree(path + L"\\" + name);
  ::RemoveDirectoryW(path.c_str());
}

// Lists files and folders alike. A folder that is missing or cannot be searched gives the same
// empty list as an empty one.
std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW found{};
  const kdr::win32::UniqueFind search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search) return out;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") out.push_back(name);
  } while (::FindNextFileW(search.get(), &found));
  // File systems differ in the order they report, so sorting makes the result comparable. It goes
  // by character code: "B" comes before "a".
  std::sort(out.begin(), out.end());
  return out;
}

// True for a folder as well as for a file.
bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TempFolder::TempFolder(const std::wstring& prefix) {
  wchar_t base[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, base);
  GUID unique{};
  ::CoCreateGuid(&unique);
  wchar_t suffix[16] = {};
  // Only the GUID's first 32 bits go into the name, padded to eight digits: 0x1A2B gives
  // "-00001A2B", ten characters with the NUL.
  std::swprintf(suffix, 16, L"-%08lX", static_cast<unsigned long>(unique.Data1));
  // GetTempPathW ends its result with a backslash, so the prefix follows directly.
  m_Path = std::wstring(base) + prefix + suffix;
  ::CreateDirectoryW(m_Path.c_str(), nullptr);
}

// RemoveTree reports nothing, so leftovers do not fail the test. Handles a test holds on files in
// here should be closed before the folder goes out of scope.
TempFolder::~TempFolder() { RemoveTree(m_Path); }

std::wstring TempFolder::Folder(const std::wstring& relative) const {
  // The shell call makes the missing folders above as well. For a folder that already exists it
  // returns an error, which is ignored, so asking twice for the same folder does no harm.
  const std::wstring p = *this / relative;
  ::SHCreateDirectoryExW(nullptr, p.c_str(), nullptr);
  return p;
}

std::wstring TempFolder::File(const std::wstring& relative, const std::string& content) const {
  const std::wstring p = *this / relative;
  ::SHCreateDirectoryExW(nullptr, p.substr(0, p.find_last_of(L'\\')).c_str(), nullptr);
  DWORD written = 0;
  {
    // The file is opened without sharing, and the inner scope closes it before the path is handed
    // back for others to open. CREATE_ALWAYS replaces an earlier file of that name.
    const UniqueKernelHandle file(
        ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_NE(file.get(), INVALID_HANDLE_VALUE) << ToUtf8(p);
    if (file.get() == INVALID_HANDLE_VALUE) return p;
    ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  }
  // The count starts at zero, so a failed or short write shows up here as a mismatch.
  EXPECT_EQ(written, content.size()) << ToUtf8(p);
  return p;
}

std::vector<std::wstring> TempFolder::Names(const std::wstring& relative) const {
  // Joining an empty name would leave a trailing backslash on the path, so the folder itself is
  // passed directly.
  return NamesIn(relative.empty() ? m_Path : *this / relative);
}

void MakeShortcut(const std::wstring& file, const std::wstring& target) {
  ComPtr<IShellLinkW> link;
  // The calling thread must have initialised COM, or this fails and throws.
  ThrowIfFailed(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()));
  ThrowIfFailed(link->SetPath(target.c_str()));
  // The link object holds the target only in memory; its IPersistFile side writes the shortcut to
  // disk.
  ComPtr<IPersistFile> persist;
  ThrowIfFailed(link.As(&persist));
  ThrowIfFailed(persist->Save(file.c_str(), TRUE));
}

namespace {

// A junction's data: the target in the NT form and as shown.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  // A junction is an empty folder given reparse data, so the folder comes first. An existing path
  // fails here and is left untouched.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // Opening a folder needs the backup flag; the reparse flag opens the folder itself and not what
  // it might lead to.
  UniqueKernelHandle handle(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const std::wstring substitute = L"\\??\\" + target;
  // Eight bytes of header, eight for four 16-bit fields, then both strings with their NULs. For
  // the target C:\t the substitute has 8 characters and the shown name 4, so 16 + 14 * 2 = 44
  // bytes. The vector starts zeroed, which supplies the NULs and the reserved field.
  std::vector<BYTE> data(8 + 8 + (substitute.size() + target.size() + 2) * sizeof(wchar_t));
  // Stores a 16-bit value low byte first, as the structure expects.
  auto put16 = [&](std::size_t at, std::size_t value) {
    data[at] = static_cast<BYTE>(value & 0xFF);
    data[at + 1] = static_cast<BYTE>(value >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data.data(), &tag, sizeof tag);
  // The length leaves out the eight header bytes: 36 of the 44 in the example. Offsets below count
  // from byte 16, so the shown name starts at 18, after the substitute's 16 bytes and its NUL.
  put16(4, data.size() - 8);
  put16(8, 0);                                           // the substitute's offset
  put16(10, substitute.size() * sizeof(wchar_t));        // and length
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // the shown name's offset
  put16(14, target.size() * sizeof(wchar_t));            // and length
  std::memcpy(data.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
  std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), target.c_str(),
              target.size() * sizeof(wchar_t));
  DWORD returned = 0;
  const bool made = handle && ::DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                                                static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
  // The handle was opened without sharing, so it must be closed before the folder can be removed.
  handle.reset();
  // Frees the path for MakeUnixLink; ln given an existing folder would put the link inside it.
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made;
}

// The Unix path of a path under Wine, or "" elsewhere.
std::string UnixPath(const std::wstring& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  // Only Wine's kernel32 exports this function, so looking it up at run time also serves as the
  // test for Wine.
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* unix = convert(path.c_str());
  if (unix == nullptr) return {};
  // Wine allocates the string on the process heap and leaves it to the caller, hence the copy and
  // the HeapFree.
  std::string out = unix;
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return out;
}

// Runs a Unix program (Wine starts one given by its Unix path) and waits
// until done says it has done its work: Wine hands back no process to wait
// for, nor an exit code.
bool RunUnix(const wchar_t* program, const std::wstring& arguments, const std::function<bool()>& done) {
  std::wstring command = std::wstring(program) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it gets the string's own buffer.
  if (!::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  const kdr::win32::UniqueKernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
  // Asks up to 500 times, 10 ms apart, so it gives up after about five seconds. False can
  // therefore also mean that the program is still at work.
  for (int wait = 0; wait < 500; ++wait) {
    if (done()) return true;
    ::Sleep(10);
  }
  return false;
}

std::wstring Quoted(const std::string& unixPath) { return L"\"" + FromUtf8(unixPath) + L"\""; }

bool MakeUnixLink(const std::wstring& link, const std::wstring& target) {
  const std::string from = UnixPath(link), to = UnixPath(target);
  if (from.empty() || to.empty()) return false;
  // ln takes the target first and the link's name last. The link must then show as a folder, so
  // one that leads to a file counts as a failure.
  return RunUnix(L"/bin/ln", L"-s " + Quoted(to) + L" " + Quoted(from),
                 [&] { return ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; }) &&
         (::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// A junction goes with RemoveDirectoryW; under Wine, which would follow a
// Unix link, the system's rm takes it.
void RemoveFolderLink(const std::wstring& link) {
  const std::string path = UnixPath(link);
  if (path.empty()) {
    ::RemoveDirectoryW(link.c_str());
    return;
  }
  RunUnix(L"/bin/rm", L"-f " + Quoted(path),
          [&] { return ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  // The order matters: MakeJunction clears away its folder when it fails, so the second attempt
  // finds the path free.
  return MakeJunction(link, target) || MakeUnixLink(link, target);
}

// The mount is seen from here when the marker the folder held is gone, and
// its end when the marker is back.
ScratchMount::ScratchMount(std::wstring folder) : m_Folder(std::move(folder)) {
  const std::wstring marker = m_Folder + L"\\.unmounted";
  const std::string path = UnixPath(m_Folder);
  const UniqueKernelHandle made(::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // Leaving here keeps m_Mounted false, and the destructor then unmounts nothing.
  if (path.empty() || !made) return;
  // The new file system covers the folder's contents, so the marker vanishes from view but stays
  // on the disk beneath.
  m_Mounted = RunUnix(L"/bin/mount", L"-t tmpfs -o size=4m kdr-scratch " + Quoted(path),
                      [&] { return ::GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

ScratchMount::~ScratchMount() {
  if (!m_Mounted) return;
  const std::wstring marker = m_Folder + L"\\.unmounted";
  // The -l option detaches the mount even while something in it is still in use.
  RunUnix(L"/bin/umount", L"-l " + Quoted(UnixPath(m_Folder)),
          [&] { return ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

bool AgeFolder(const std::wstring& folder) {
  // Asks only for the right to change attributes and shares everything, so other open handles on
  // the folder are less likely to block it.
  const UniqueKernelHandle handle(::CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return false;
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // The two halves are joined so that a borrow from the low one reaches the high one.
  ULARGE_INTEGER time{};
  time.LowPart = now.dwLowDateTime;
  time.HighPart = now.dwHighDateTime;
  // File times count 100-nanosecond units, 10,000,000 to the second; an hour is 36,000,000,000,
  // too many for 32 bits.
  time.QuadPart -= 3600ull * 10'000'000;
  const FILETIME past{time.LowPart, time.HighPart};
  // Sets creation, access and write time together. Adding or removing entries afterwards can renew
  // the write time, so age the folder last.
  return ::SetFileTime(handle.get(), &past, &past, &past) != FALSE;
}

std::string ReadBytes(const std::wstring& path) {
  // Sharing for writing lets a file be read while its writer still has it open.
  const UniqueKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string content;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(file.get(), buffer, sizeof(buffer), &n, nullptr) && n > 0) content.append(buffer, n);
  return content;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    // "a,b," split at "," gives "a", "b" and "", and empty text gives one empty part. The
    // separator must not be empty, or start would not advance and the loop would not end.
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + separator.size();
  }
}

// ---- Registry and classes -----------------------------------------------------------

Key OpenKey(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  return Key(key);
}

std::vector<std::vector<std::uint32_t>> DrawnPictures(HIMAGELIST images, std::uint32_t background) {
  std::vector<std::vector<std::uint32_t>> pictures;
  int cx = 0, cy = 0;
  if (!::ImageList_GetIconSize(images, &cx, &cy)) return pictures;
  for (int index = 0; index < ::ImageList_GetImageCount(images); ++index) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx;
    // A negative height puts the top row first in memory. At 32 bits a pixel the rows have no
    // padding, so cx * cy values cover the picture.
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const win32::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    const win32::UniqueBitmap target(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!target || !bits) break;
    const auto selected = win32::SelectInto(dc.get(), target.get());
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy);
    // Transparent pixels are not drawn and keep this colour.
    std::fill(pixels, pixels + count, background);
    ::ImageList_Draw(images, index, dc.get(), 0, 0, ILD_NORMAL);
    ::GdiFlush();
    std::vector<std::uint32_t> picture;
    // The flush above finishes pending GDI drawing before the memory is read directly. The top
    // byte is no part of the colour and is masked off so that pixels compare as 0xRRGGBB.
    for (std::size_t i = 0; i < count; ++i) picture.push_back(pixels[i] & 0xFFFFFF);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::vector<std::uint32_t> AsDrawn(const std::vector<std::uint8_t>& indexes, std::uint32_t background) {
  std::vector<std::uint32_t> drawn;
  for (const std::uint8_t index : indexes) {
    switch (index) {
      case dialog::kPaletteBlack:
        drawn.push_back(0x000000);
        break;
      case dialog::kPaletteDarkGrey:
        drawn.push_back(0x808080);
        break;
      case dialog::kPaletteLightGrey:
        drawn.push_back(0xC0C0C0);
        break;
      case dialog::kPaletteYellow:
        drawn.push_back(0xFFFF00);
        break;
      case dialog::kPaletteWhite:
        // The background is passed on unmasked, so it must fit in 24 bits to match what
        // DrawnPictures returns.
        drawn.push_back(background);
        break;
      default:
        // The top byte is set here, while DrawnPictures clears it, so the two cannot compare
        // equal.
        drawn.push_back(0xFFFFFFFFu);
        break;
    }
  }
  return drawn;
}

std::wstring GuidText(REFGUID guid) {
  // The text takes 38 characters and a NUL.
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

bool ClassAnswers(REFCLSID clsid) {
  // Asking for the class factory shows that the class can be reached without creating an object of
  // it, though it may load a library or start a server. COM must be initialised on the thread.
  ComPtr<IClassFactory> factory;
  return SUCCEEDED(::CoGetClassObject(clsid, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                      factory.put_void()));
}

}  // namespace kdr::test::winsupport

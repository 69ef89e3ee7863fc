// The shell port on Windows: shortcut files read through the shell
// automation objects Shell, Folder, FolderItem and IShellLinkDual.
#include "browser/win32/Win32Browser.h"

#include "base/win32/WinApi.h"

#include <utility>

#include <shldisp.h>

#include "base/Failure.h"
#include "base/win32/Com.h"
#include "base/win32/Dispatch.h"
#include "base/win32/ShellLinkFile.h"

namespace kdr::browser::win32 {
namespace {

using kdr::win32::Bstr;
using kdr::win32::ComPtr;
using kdr::win32::ThrowIfFailed;
using kdr::win32::Variant;

constexpr CLSID kShellClsid = {0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID kShellDispatchIid = {0xD8F015C0, 0xC278, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID kShellLinkDualIid = {0x88A05C00, 0xF000, 0x11CE, {0x83, 0x50, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

class Win32ShellLink final : public ShellLink {
 public:
  explicit Win32ShellLink(ComPtr<IShellLinkDual> link) : m_Link(std::move(link)) {}
  std::wstring Path() override {
    Bstr path;
    ThrowIfFailed(m_Link->get_Path(path.put()));
    return path.str();
  }

 private:
  ComPtr<IShellLinkDual> m_Link;
};

class Win32ShellItem final : public ShellItem {
 public:
  explicit Win32ShellItem(ComPtr<FolderItem> item) : m_Item(std::move(item)) {}
  // The platform fails (E_FAIL) for an item that is no readable shortcut.
  // The file it would parse is checked first, and one that the strict
  // reader refuses never reaches the platform's parser.
  std::unique_ptr<ShellLink> GetLink() override {
    Bstr path;
    ThrowIfFailed(m_Item->get_Path(path.put()));
    kdr::win32::CheckShellLinkFile(path.str());
    ComPtr<IDispatch> object;
    ThrowIfFailed(m_Item->get_GetLink(object.GetAddressOf()));
    if (!object) return nullptr;
    return std::make_unique<Win32ShellLink>(kdr::win32::Require<IShellLinkDual>(object.Get(), kShellLinkDualIid));
  }

 private:
  ComPtr<FolderItem> m_Item;
};

class Win32ShellFolder final : public ShellFolder {
 public:
  explicit Win32ShellFolder(ComPtr<Folder> folder) : m_Folder(std::move(folder)) {}
  // None (S_FALSE and null) when the folder has no item of that name.
  std::unique_ptr<ShellItem> ParseName(const std::wstring& name) override {
    Bstr text(name);
    ComPtr<FolderItem> item;
    ThrowIfFailed(m_Folder->ParseName(text.get(), item.GetAddressOf()));
    if (!item) return nullptr;
    return std::make_unique<Win32ShellItem>(std::move(item));
  }

 private:
  ComPtr<Folder> m_Folder;
};

class Win32Shell final : public Shell {
 public:
  Win32Shell(ComPtr<IShellDispatch> shell, std::shared_ptr<Win32ShellFactory::Kept> kept)
      : m_Shell(std::move(shell)), m_Kept(std::move(kept)) {}
  // None (S_FALSE and null) when there is no such folder.
  std::unique_ptr<ShellFolder> NameSpace(const std::wstring& folder) override;

 private:
  ComPtr<IShellDispatch> m_Shell;
  std::shared_ptr<Win32ShellFactory::Kept> m_Kept;  // none outside a reuse scope
};

}  // namespace

// What a reuse scope keeps: the shell object once made, and the folder
// object the shell gave last, with the text it was asked for.
struct Win32ShellFactory::Kept {
  ComPtr<IShellDispatch> shell;
  std::wstring folderText;
  ComPtr<Folder> folder;
};

namespace {

std::unique_ptr<ShellFolder> Win32Shell::NameSpace(const std::wstring& folder) {
  if (m_Kept && m_Kept->folder && m_Kept->folderText == folder) {
    return std::make_unique<Win32ShellFolder>(m_Kept->folder);
  }
  Variant path;
  path.get()->vt = VT_BSTR;
  path.get()->bstrVal = Bstr(folder).Release();  // freed with the variant
  ComPtr<Folder> found;
  ThrowIfFailed(m_Shell->NameSpace(*path, found.GetAddressOf()));
  if (!found) return nullptr;
  if (m_Kept) {
    m_Kept->folderText = folder;
    m_Kept->folder = found;
  }
  return std::make_unique<Win32ShellFolder>(std::move(found));
}

}  // namespace

std::unique_ptr<Shell> Win32ShellFactory::CreateShell() {
  std::shared_ptr<Kept> kept = m_Kept.lock();
  if (kept && kept->shell) return std::make_unique<Win32Shell>(kept->shell, kept);
  ComPtr<IShellDispatch> shell;
  const HRESULT hr = ::CoCreateInstance(kShellClsid, nullptr, CLSCTX_INPROC_SERVER, kShellDispatchIid,
                                        reinterpret_cast<void**>(shell.GetAddressOf()));
  if (FAILED(hr) || !shell) Raise(err::kCannotCreateObject);
  if (kept) kept->shell = shell;
  return std::make_unique<Win32Shell>(std::move(shell), std::move(kept));
}

std::shared_ptr<void> Win32ShellFactory::Reuse() {
  std::shared_ptr<Kept> kept = m_Kept.lock();  // a fill inside a fill shares the outer one's
  if (!kept) {
    kept = std::make_shared<Kept>();
    m_Kept = kept;
  }
  return kept;
}

}  // namespace kdr::browser::win32

// The shell port on Windows: a shortcut file read once, checked by the
// strict reader, and parsed by the shell link object from the bytes that
// were checked (IPersistStream over them), never from the file again.
#include "browser/win32/Win32Browser.h"

#include "base/win32/WinApi.h"

#include <utility>

#include "base/Failure.h"
#include "base/win32/Com.h"
#include "base/win32/ShellLinkFile.h"

namespace kdr::browser::win32 {

// What a reuse scope keeps: the parser once made, and the folder last found
// for a folder text.
struct Win32ShellFactory::Kept {
  std::shared_ptr<kdr::win32::ShellLinkParser> parser;
  std::wstring folderText;
};

namespace {

using kdr::win32::ComPtr;
using kdr::win32::OpenedShellLink;
using kdr::win32::ShellLinkParser;

class Win32ShellLink final : public ShellLink {
 public:
  explicit Win32ShellLink(ComPtr<IShellLinkW> link) : m_Link(std::move(link)) {}
  std::wstring Path() override { return ShellLinkParser::PathOf(*m_Link.Get()); }

 private:
  ComPtr<IShellLinkW> m_Link;
};

class Win32ShellItem final : public ShellItem {
 public:
  Win32ShellItem(std::shared_ptr<ShellLinkParser> parser, OpenedShellLink opened)
      : m_Parser(std::move(parser)), m_Opened(std::move(opened)) {}
  // Fails for an item that is no readable shortcut: the strict reader's
  // refusal, or the parser's.
  std::unique_ptr<ShellLink> GetLink() override {
    const std::vector<std::uint8_t> bytes = kdr::win32::ReadShellLinkFile(m_Opened);
    m_Opened.file.reset();  // read: nothing more is taken from the file
    return std::make_unique<Win32ShellLink>(m_Parser->Load(bytes));
  }

 private:
  std::shared_ptr<ShellLinkParser> m_Parser;
  OpenedShellLink m_Opened;
};

class Win32ShellFolder final : public ShellFolder {
 public:
  Win32ShellFolder(std::shared_ptr<ShellLinkParser> parser, std::wstring folder)
      : m_Parser(std::move(parser)), m_Folder(std::move(folder)) {}
  // None when the folder has nothing of that name. The item is the file
  // opened for its one read; what kept it from opening is its link's failure.
  std::unique_ptr<ShellItem> ParseName(const std::wstring& name) override {
    if (name.empty()) return nullptr;
    OpenedShellLink opened = kdr::win32::OpenShellLinkFile(m_Folder + name);
    if (opened.Missing()) return nullptr;
    return std::make_unique<Win32ShellItem>(m_Parser, std::move(opened));
  }

 private:
  std::shared_ptr<ShellLinkParser> m_Parser;
  std::wstring m_Folder;  // with its backslash
};

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class Win32Shell final : public Shell {
 public:
  Win32Shell(std::shared_ptr<ShellLinkParser> parser, std::shared_ptr<Win32ShellFactory::Kept> kept)
      : m_Parser(std::move(parser)), m_Kept(std::move(kept)) {}
  // None when there is no such folder (an empty text names none).
  std::unique_ptr<ShellFolder> NameSpace(const std::wstring& folder) override {
    const bool known = m_Kept && !m_Kept->folderText.empty() && m_Kept->folderText == folder;
    if (!known) {
      if (folder.empty() || !IsFolder(folder)) return nullptr;
      if (m_Kept) m_Kept->folderText = folder;
    }
    return std::make_unique<Win32ShellFolder>(m_Parser, folder);
  }

 private:
  std::shared_ptr<ShellLinkParser> m_Parser;
  std::shared_ptr<Win32ShellFactory::Kept> m_Kept;  // none outside a reuse scope
};

}  // namespace

std::unique_ptr<Shell> Win32ShellFactory::CreateShell() {
  std::shared_ptr<Kept> kept = m_Kept.lock();
  if (kept && kept->parser) return std::make_unique<Win32Shell>(kept->parser, kept);
  auto parser = std::make_shared<ShellLinkParser>();  // throws 429
  if (kept) kept->parser = parser;
  return std::make_unique<Win32Shell>(std::move(parser), std::move(kept));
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

// Shortcut resolution for the template tree.
#include "browser/ResolveLink.h"

#include <memory>

namespace kdr::browser {

std::wstring ResolveLink(FailureSink& sink, ShellFactory& shells, const std::wstring& linkPath) {
  std::wstring result;
  Guarded(sink, L"kdrFileNew.FFileNew ResolveLink", [&] {
    const auto slash = linkPath.rfind(L'\\');
    const std::size_t cut = slash == std::wstring::npos ? 0 : slash + 1;
    const std::wstring folderPart = linkPath.substr(0, cut);  // keeps its backslash
    const std::wstring namePart = linkPath.substr(cut);

    // Declared in this order so that they are released link, item, folder,
    // shell, on every path.
    std::unique_ptr<Shell> shell = shells.CreateShell();
    std::unique_ptr<ShellFolder> folder;
    std::unique_ptr<ShellItem> item;
    std::unique_ptr<ShellLink> link;
    if (!shell) Raise(err::kCannotCreateObject);

    folder = shell->NameSpace(folderPart);
    if (!folder) return;
    item = folder->ParseName(namePart);
    if (!item) return;
    link = item->GetLink();
    if (!link) return;
    result = link->Path();
  });
  return result;
}

}  // namespace kdr::browser

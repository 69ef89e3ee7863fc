// Shortcut resolution for the template tree.
#include "browser/ResolveLink.h"

#include <memory>
#include <vector>

#include "base/Text.h"

namespace kdr::browser {

// Reads a shortcut through the chain of shell, folder, item and link, where a null at any step
// ends the lookup with an empty result. ResolveTemplateLink below repeats this while the target is
// itself a shortcut, so an empty target also ends its loop.
std::wstring ResolveLink(FailureSink& sink, ShellFactory& shells, const std::wstring& linkPath) {
  std::wstring result;
  Guarded(sink, L"kdrFileNew.FFileNew ResolveLink", [&] {
    const auto slash = linkPath.rfind(L'\\');
    // For "C:\T\a.lnk" the cut is 5, giving "C:\T\" and "a.lnk"; without a backslash the folder
    // part is empty.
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

namespace {

bool NamesShortcut(const std::wstring& path) {
  return path.size() >= 3 && UpperCase(std::wstring_view(path).substr(path.size() - 3)) == L"LNK";
}

}  // namespace

std::wstring ResolveTemplateLink(FailureSink& sink, ShellFactory& shells, const std::wstring& linkPath) {
  std::wstring target = ResolveLink(sink, shells, linkPath);
  if (!NamesShortcut(target)) return target;
  // Starts with linkPath itself, so a shortcut to itself is caught on the first pass.
  std::vector<std::wstring> met{LowerCase(linkPath)};
  // hops counts the shortcuts already resolved: at 8, linkPath and seven more are read, and a
  // ninth is refused.
  for (int hops = 1; NamesShortcut(target); ++hops) {
    std::wstring key = LowerCase(target);
    bool again = false;
    for (const std::wstring& seen : met) again = again || seen == key;
    if (again || hops >= kMaxShortcutChain) {
      Guarded(sink, L"kdrFileNew.FFileNew ResolveLink", [] { Raise(err::kPathFileAccessError); });
      return {};
    }
    met.push_back(std::move(key));
    target = ResolveLink(sink, shells, target);
  }
  return target;
}

}  // namespace kdr::browser

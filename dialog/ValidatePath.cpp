// The check of a template folder before the dialog has the tree fill it.
#include "dialog/ValidatePath.h"

#include "base/Text.h"

namespace kdr::dialog {

std::wstring ValidatePath(FailureSink& sink, FileSystem& files, const std::wstring& folderPath) {
  // After a failure the caller goes on with the path exactly as given.
  std::wstring result = folderPath;
  Guarded(sink, L"kdrFileNew.FFileNew ValidatePath", [&] {
    std::wstring path = TrimSpaces(folderPath);
    if (!path.empty() && path.back() == L'\\') path.pop_back();  // one only
    result = files.FolderExists(path) ? path : std::wstring();
  });
  return result;
}

}  // namespace kdr::dialog

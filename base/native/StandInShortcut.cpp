// The stand-in shortcut format's reader and writer.
#include "base/native/StandInShortcut.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "base/Failure.h"
#include "base/Text.h"

namespace kdr::native {
namespace {
// Reads and writes shortcuts that are plain text: a magic line, then the target on a line of its
// own. Both functions use the same magic, so the reader accepts what the writer made.
constexpr std::string_view kMagic = "KDRLINK\n";
constexpr std::size_t kMaxShortcutBytes = 32 * 1024;  // a path is far shorter
}  // namespace

std::optional<std::wstring> ReadStandInShortcut(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content(kMaxShortcutBytes, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  // A file shorter than the magic compares unequal here, so the substr below never starts past the
  // end.
  if (content.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
  const auto body = std::string_view(content).substr(kMagic.size());
  return FromUtf8(body.substr(0, body.find_first_of("\r\n")));
}

void WriteStandInShortcut(const std::filesystem::path& file, const std::wstring& target) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << kMagic << ToUtf8(target) << '\n';
  // Closing flushes the buffer, so a late write failure still shows in the test below.
  out.close();
  if (!out) Raise(err::kPathFileAccessError);
}

}  // namespace kdr::native

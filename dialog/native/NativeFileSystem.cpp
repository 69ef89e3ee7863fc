// The dialog's file services over real POSIX folders.
#include "dialog/native/NativeFileSystem.h"

#include <random>
#include <system_error>

#include "base/Failure.h"
#include "base/Text.h"

namespace kdr::dialog::native {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void FileNotFound() { Raise(err::kFileNotFound); }
[[noreturn]] void PermissionDenied() { Raise(err::kPermissionDenied); }
[[noreturn]] void AccessError() { Raise(err::kPathFileAccessError); }

bool IsAbsence(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::filename_too_long;
}

[[noreturn]] void RaiseFor(const std::error_code& ec) {
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
      ec == std::errc::read_only_file_system) {
    PermissionDenied();
  }
  AccessError();
}

// A name beside the target that no other file has yet.
fs::path TemporaryBeside(const fs::path& target, std::mt19937_64& random) {
  std::string name = ".";
  name += target.filename().string();
  name += ".kdrcopy-";
  name += std::to_string(random());
  return target.parent_path() / name;
}

}  // namespace

bool NativeFileSystem::FolderExists(const std::wstring& path) {
  const auto native = m_Paths.ToNative(path);
  if (!native) return false;
  std::error_code ec;
  const auto status = fs::status(*native, ec);
  if (ec && !IsAbsence(ec)) AccessError();
  return !ec && status.type() == fs::file_type::directory;
}

void NativeFileSystem::CopyFile(const std::wstring& source, const std::wstring& target) {
  const auto from = m_Paths.ToNative(source);
  if (!from) FileNotFound();
  const auto to = m_Paths.ToNative(target);
  if (!to) AccessError();

  std::error_code ec;
  if (!fs::is_regular_file(*from, ec)) {
    if (ec && !IsAbsence(ec)) RaiseFor(ec);
    FileNotFound();
  }
  // A copy onto itself would truncate the one file before reading it.
  if (fs::exists(*to, ec) && fs::equivalent(*from, *to, ec)) PermissionDenied();
  // A read-only target stays as it is, as with a copy straight onto it; the
  // rename below would replace it. Read-only is what Windows' attribute is
  // taken to be here: no write permission for anyone (the superuser too).
  if (const auto status = fs::status(*to, ec);
      !ec && fs::is_regular_file(status) &&
      (status.permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
          fs::perms::none) {
    PermissionDenied();
  }

  std::mt19937_64 random{std::random_device{}()};
  fs::path temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryBeside(*to, random);
    if (fs::copy_file(*from, temporary, fs::copy_options::none, ec)) break;
    if (ec == std::errc::file_exists && attempt < 8) continue;  // not ours: leave it
    if (ec != std::errc::file_exists) {
      std::error_code ignored;
      fs::remove(temporary, ignored);  // a partial copy
    }
    RaiseFor(ec);
  }
  fs::rename(temporary, *to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    RaiseFor(ec);
  }
}

}  // namespace kdr::dialog::native

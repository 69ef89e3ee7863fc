// The POSIX kinds of handle that native runs hold, for the one owner
// UniqueHandle (base/UniqueHandle.h), and their owners' names.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include "base/UniqueHandle.h"

namespace kdr::native {

struct DescriptorTraits {  // open, openat
  using Type = int;
  static Type Invalid() { return -1; }
  static bool IsValid(Type fd) { return fd >= 0; }
  static void Close(Type fd) { ::close(fd); }
};

struct FolderReadTraits {  // opendir, fdopendir: closing it closes its descriptor
  using Type = DIR*;
  static Type Invalid() { return nullptr; }
  static void Close(Type dir) { ::closedir(dir); }
};

using UniqueDescriptor = UniqueHandle<DescriptorTraits>;
using UniqueFolderRead = UniqueHandle<FolderReadTraits>;

}  // namespace kdr::native

// The tree's three pictures, drawn from pixel maps into a 16-colour image list.
#pragma once

#include "base/win32/Handle.h"

namespace kdr::dialog::win32 {

// The tree's three pictures (closed folder, open folder, document) in a 16 x
// 16, 16-colour image list whose white is transparent, in the order of the
// node image numbers. Throws Failure.
kdr::win32::UniqueImageList MakeTemplateImages();

}  // namespace kdr::dialog::win32

// The tree's three pictures in a 16-colour image list, drawn in code at the screen's scale.
#pragma once

#include "base/win32/Handle.h"

namespace kdr::dialog::win32 {

// The tree's three pictures (closed folder, open folder, document) in a
// 16-colour image list of side by side pixels whose white is transparent, in
// the order of the node image numbers. Throws Failure.
kdr::win32::UniqueImageList MakeTemplateImages(int side);

}  // namespace kdr::dialog::win32

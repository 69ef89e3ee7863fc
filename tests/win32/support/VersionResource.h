// A version resource as the tests read it: the tree of its nodes, each with
// its key, its value as stored and its children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/win32/WinApi.h"
#include "tests/win32/support/Bytes.h"

namespace kdr::test::winsupport {

// One node of a version resource: key, value, children.
struct VersionNode {
  std::wstring key;
  WORD type = 0;  // 1 text, 0 binary
  WORD valueLength = 0;
  std::vector<std::byte> value;
  std::vector<VersionNode> children;

  std::wstring Text() const;  // a text value up to its NUL
  // The child of that key (in any case), or null.
  const VersionNode* Child(const std::wstring& name) const;
};

// The node that starts at offset at, with all below it.
VersionNode ParseVersionNode(const Bytes& bytes, std::int64_t at);

}  // namespace kdr::test::winsupport

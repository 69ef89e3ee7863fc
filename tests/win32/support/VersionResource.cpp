// A version resource's tree of nodes.
#include "tests/win32/support/VersionResource.h"

#include <cstring>

#include "base/Text.h"

namespace kdr::test::winsupport {

// Reads a version resource into a tree by recursion: a node's header, key and value come first,
// then its children, each starting at a 4-byte boundary. Text and Child search the finished tree,
// which holds copies of the bytes.
std::wstring VersionNode::Text() const {
  std::wstring text(value.size() / 2, L'\0');
  std::memcpy(text.data(), value.data(), text.size() * 2);
  return text.substr(0, text.find(L'\0'));
}

const VersionNode* VersionNode::Child(const std::wstring& name) const {
  for (const auto& child : children) {
    if (LowerCase(child.key) == LowerCase(name)) return &child;
  }
  return nullptr;
}

namespace {

std::int64_t Align4(std::int64_t offset) { return (offset + 3) & ~3LL; }

}  // namespace

VersionNode ParseVersionNode(const Bytes& bytes, std::int64_t at) {
  VersionNode node;
  const auto length = bytes.At<WORD>(at);
  node.valueLength = bytes.At<WORD>(at + 2);
  node.type = bytes.At<WORD>(at + 4);
  node.key = bytes.WideZ(at + 6);
  // The key starts after three WORDs and its NUL counts: 15 characters at 0 end at 6 + 32 = 38, so
  // the value starts at 40.
  std::int64_t offset = Align4(at + 6 + 2 * (static_cast<std::int64_t>(node.key.size()) + 1));
  const std::int64_t valueBytes = node.type == 1 ? 2LL * node.valueLength : node.valueLength;
  for (std::int64_t i = 0; i < valueBytes; ++i) node.value.push_back(bytes.At<std::byte>(offset + i));
  offset = Align4(offset + valueBytes);
  while (offset < at + length) {
    const auto childLength = bytes.At<WORD>(offset);
    // A zero length would leave offset where it is and the loop would not end.
    if (childLength == 0) break;
    node.children.push_back(ParseVersionNode(bytes, offset));
    offset = Align4(offset + childLength);
  }
  return node;
}

}  // namespace kdr::test::winsupport

// Little-endian fields out of a byte buffer.
#include "tests/win32/support/Bytes.h"

namespace kdr::test::winsupport {

std::string Bytes::Chars(std::int64_t offset, std::size_t count) const {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += At<char>(offset + static_cast<std::int64_t>(i));
  return text;
}

std::wstring Bytes::WideZ(std::int64_t offset) const {
  std::wstring text;
  // Each step moves two bytes, one stored wchar_t. A read past the end gives zero, so text without
  // a NUL also ends the loop.
  for (wchar_t c; (c = At<wchar_t>(offset)) != L'\0'; offset += 2) text += c;
  return text;
}

}  // namespace kdr::test::winsupport

// Little-endian fields out of a byte buffer, every read bounds-checked: the
// ground of the readers of stored formats.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kdr::test::winsupport {

// A read beyond the end fails the test and gives a zero value.
class Bytes {
 public:
  explicit Bytes(std::vector<std::byte> bytes) : m_Bytes(std::move(bytes)) {}
  std::size_t size() const { return m_Bytes.size(); }
  const std::byte* data() const { return m_Bytes.data(); }

  template <class T>
  T At(std::int64_t offset) const {
    T value{};
    if (offset < 0 || static_cast<std::size_t>(offset) + sizeof(T) > m_Bytes.size()) {
      ADD_FAILURE() << "read of " << sizeof(T) << " bytes at " << offset << " beyond " << m_Bytes.size();
      return value;
    }
    std::memcpy(&value, m_Bytes.data() + offset, sizeof(T));
    return value;
  }
  std::string Chars(std::int64_t offset, std::size_t count) const;
  std::wstring WideZ(std::int64_t offset) const;  // up to its NUL

 private:
  std::vector<std::byte> m_Bytes;
};

}  // namespace kdr::test::winsupport

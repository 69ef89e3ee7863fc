// The base of every port and event interface: an object reached through one
// is used where it stands and never copied or moved, which would slice it
// (or copy what it holds of the platform and its fakes' records).
#pragma once

namespace kdr {

class NonCopyable {
 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;

 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;
};

}  // namespace kdr

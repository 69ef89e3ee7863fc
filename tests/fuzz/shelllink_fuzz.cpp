// libFuzzer's entry for the strict reader of shell link files (built where
// the compiler has libFuzzer): whatever the reader lets through, the
// platform's parser reads safely.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/ShellLinkCheck.h"
#include "fakes/ShellLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (kdr::CheckShellLink({data, size}) != kdr::ShellLinkFault::kNone) return 0;
  if (const auto choke = kdr::test::PlatformWouldChoke(kdr::test::LinkBytes(data, data + size))) {
    std::fprintf(stderr, "passed, but the parser chokes: %s\n", choke->c_str());
    std::abort();
  }
  return 0;
}

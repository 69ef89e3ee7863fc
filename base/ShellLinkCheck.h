// A strict reader of shell link (.lnk) files: whether a file's bytes may be
// handed to a platform's shortcut parser, checked before any parser sees them.
//
// It reads the fixed header (its size, class id and flags), the target's item
// list, the location part (LinkInfo) with its sizes, offsets and strings, the
// counted strings, and the extra data blocks up to the terminal block: every
// size and offset must lie inside its part and every part inside the file.
// Beyond the format it holds each text to what a real shortcut holds: a path
// to the classic path limit, a description or a command line to the shell's
// own limits, and the file itself to a size no shortcut comes near. It reads
// only the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kdr {

// Every text that names a path (the relative path, the working folder, the
// icon's file, LinkInfo's paths, names and label): at most the classic path
// limit (MAX_PATH, 260) less its terminating NUL. The shell reads these into
// buffers of that size, and joins the relative path to the link's own folder
// or the working folder in a buffer of twice that.
inline constexpr std::size_t kMaxLinkPathChars = 259;
// The description: the shell's limit for it (INFOTIPSIZE).
inline constexpr std::size_t kMaxLinkDescriptionChars = 1024;
// The arguments: a command line's limit. A wide count beyond it would also
// overflow a parser that reckons a string's bytes in 16 bits.
inline constexpr std::size_t kMaxLinkArgumentChars = 32767;
// The whole file. A real shortcut holds a few kilobytes; its largest parts,
// the item lists, are bounded by their 16-bit sizes.
inline constexpr std::size_t kMaxShellLinkBytes = 1024 * 1024;

// The first part of a file that fails, or kNone.
enum class ShellLinkFault : std::uint8_t {
  kNone,        // a shortcut within the limits
  kSize,        // larger than kMaxShellLinkBytes
  kHeader,      // shorter than the header, or its size, class id or flags
  kIdList,      // the target's item list
  kLinkInfo,    // the location part
  kStringData,  // a counted string: past the end, or over its limit
  kExtraData,   // an extra data block, or no terminal block
};

ShellLinkFault CheckShellLink(std::span<const std::uint8_t> file) noexcept;

// Puts at most room bytes at into and says how many it put, 0 at the end of
// the file; throws its own failure when it cannot read.
using ShellLinkSource = std::function<std::size_t(std::uint8_t* into, std::size_t room)>;

// A shortcut file's bytes read once from source, its size told as size
// before the read: the bytes of that size, checked, and never one more.
// Throws Failure 321 for a size larger than any shortcut, for a file that
// grows or shrinks while it is read (what was read is no file that ever
// was whole), and for one the strict reader refuses.
std::vector<std::uint8_t> ReadShellLink(std::uint64_t size, const ShellLinkSource& source);

}  // namespace kdr

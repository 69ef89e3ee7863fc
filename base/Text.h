// Text helpers shared by the whole component: UTF conversions and the
// character-wise string operations the procedures are written in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kdr {

// The component keeps all text as std::wstring: UTF-16 on Windows (so it
// crosses the wide platform calls unchanged), UTF-32 natively. Character
// counts below are counts of wchar_t units.

// What is no character (a lone surrogate; in UTF-8 an overlong form, an
// encoded surrogate, a value beyond U+10FFFF, a cut sequence) becomes
// U+FFFD, one for each byte in UTF-8.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view utf8);

// UTF-16LE data (as the wide registry calls give it), `units` code units.
std::wstring FromUtf16Le(const std::byte* data, std::size_t units);

// Simple case mapping of one character (ASCII, Latin-1, Latin Extended-A,
// modern Greek, basic Cyrillic, full-width Latin), as the platform maps
// them; other characters are left alone.
// ASCII, which most paths and names are, is mapped without a call.
wchar_t LowerCharBeyondAscii(wchar_t c);
wchar_t UpperCharBeyondAscii(wchar_t c);
inline wchar_t LowerChar(wchar_t c) {
  const auto u = static_cast<unsigned>(c);
  if (u < 0x80) return u - 'A' < 26u ? static_cast<wchar_t>(u + 32) : c;
  return LowerCharBeyondAscii(c);
}
inline wchar_t UpperChar(wchar_t c) {
  const auto u = static_cast<unsigned>(c);
  if (u < 0x80) return u - 'a' < 26u ? static_cast<wchar_t>(u - 32) : c;
  return UpperCharBeyondAscii(c);
}
std::wstring LowerCase(std::wstring_view text);
std::wstring UpperCase(std::wstring_view text);
// Whether two texts are the same without regard to case; makes no string
// (keys and names are compared so by the thousand).
inline bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}
// Whether the text ends with the tail, without regard to case; makes no
// string (it runs for every name a folder holds).
inline bool EndsWithNoCase(std::wstring_view text, std::wstring_view tail) {
  return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

// The text without its last n characters; throws a Failure (invalid
// procedure call, 5) when it has fewer than n.
std::wstring DropLastChars(std::wstring_view text, std::size_t n);
// Spaces (U+0020 only) removed at both ends.
std::wstring TrimSpaces(std::wstring_view text);

}  // namespace kdr

// UTF conversions and character-wise string operations.
#include "base/Text.h"

#include "base/Failure.h"

namespace kdr {
namespace {

// Converts text between wide strings, UTF-8 and little-endian UTF-16, and changes case, trims and
// shortens wide strings. Both UTF-8 directions work through one code point at a time and put
// U+FFFD where the input holds no character, so bad input never fails a conversion. The size of
// wchar_t, tested at compile time, decides whether surrogate pairs are split and joined. Case
// mapping goes character by character through fixed ranges, without any locale.
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendWide(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      // The 20 bits left after the subtraction split in two halves of ten: U+1F600 leaves 0xF600,
      // which gives 0xD83D and 0xDE00.
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

// The length of the well-formed sequence that begins at i, 0 when none does:
// no overlong form, no surrogate, nothing beyond U+10FFFF, and never a byte
// past the end.
std::size_t SequenceAt(std::string_view utf8, std::size_t i) {
  // Reads utf8[i] unchecked, so i must lie inside the text.
  const auto b = static_cast<unsigned char>(utf8[i]);
  if (b < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    // The narrowed ranges of the second byte do the strict part: after 0xE0 and 0xF0 a lower one
    // would be an overlong form, after 0xED a higher one a surrogate, after 0xF4 a higher one a
    // value beyond U+10FFFF.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (utf8.size() - i < length) return 0;
  const auto second = static_cast<unsigned char>(utf8[i + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
        auto low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low < 0xE000) {
          // The pair 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra
          // step of i then passes over the low half.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // A lone surrogate or a value beyond the code space is no character.
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

std::wstring FromUtf8(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t length = SequenceAt(utf8, i);
    if (length == 0) {
      // Going on by a single byte lets a good sequence right after a broken one still be found. A
      // text that ends after 0xE2 0x82 gives two replacements.
      AppendWide(out, kReplacement);  // each byte of what is no character
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte keeps only its payload bits and each later byte adds six: 0xC3 0xA9 gives 3,
    // then 0xC0 | 0x29, which is U+00E9.
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1Fu) : length == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    AppendWide(out, c);
    i += length;
  }
  return out;
}

// Data must hold 2 * units bytes. Joining them one by one needs no alignment and does not depend
// on the machine's byte order. Unlike the UTF-8 conversions, this one keeps a lone surrogate as it
// is.
std::wstring FromUtf16Le(const std::byte* data, std::size_t units) {
  std::wstring out;
  out.reserve(units);
  auto unit = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned>(data[2 * i]) | (static_cast<unsigned>(data[2 * i + 1]) << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    if constexpr (sizeof(wchar_t) == 4) {
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
        const char32_t low = unit(i + 1);
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

wchar_t LowerCharBeyondAscii(wchar_t c) {
  const auto u = static_cast<unsigned>(c);
  // 0xD7 is the multiplication sign, which sits among the capitals but has no small letter.
  if ((u >= 0xC0 && u <= 0xDE && u != 0xD7)) return static_cast<wchar_t>(u + 32);
  if (u == 0x178) return static_cast<wchar_t>(0xFF);  // its lower case is Latin-1's last letter
  if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149 && u != 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except 0x139-0x148 and 0x179-0x17E (odd upper).
    const bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    // 0x100 is even and becomes 0x101, while 0x139 lies in an odd-upper run and becomes 0x13A.
    if (oddUpper ? (u % 2 == 1) : (u % 2 == 0)) return static_cast<wchar_t>(u + 1);
    return c;
  }
  if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return static_cast<wchar_t>(u + 32);  // Greek
  // The capitals with tonos, whose small letters lie elsewhere.
  if (u == 0x386) return static_cast<wchar_t>(0x3AC);
  if (u >= 0x388 && u <= 0x38A) return static_cast<wchar_t>(u + 37);
  if (u == 0x38C) return static_cast<wchar_t>(0x3CC);
  if (u == 0x38E || u == 0x38F) return static_cast<wchar_t>(u + 63);
  if (u >= 0x410 && u <= 0x42F) return static_cast<wchar_t>(u + 32);  // Cyrillic
  if (u >= 0x400 && u <= 0x40F) return static_cast<wchar_t>(u + 80);
  if (u >= 0xFF21 && u <= 0xFF3A) return static_cast<wchar_t>(u + 32);  // full-width Latin
  return c;
}

wchar_t UpperCharBeyondAscii(wchar_t c) {
  const auto u = static_cast<unsigned>(c);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<wchar_t>(u - 32);
  if (u == 0xFF) return static_cast<wchar_t>(0x178);
  if (u > 0x100 && u <= 0x17E && u != 0x131 && u != 0x138 && u != 0x149) {
    const bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (oddUpper ? (u % 2 == 0) : (u % 2 == 1)) {
      const wchar_t upper = static_cast<wchar_t>(u - 1);
      // The neighbour counts as the capital only if lowering it gives c back, which keeps the two
      // directions in step.
      if (LowerChar(upper) == c) return upper;
    }
    return c;
  }
  // 0x3C2, the final sigma, is left alone, since 32 below it lies 0x3A2, which is no letter.
  if (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) return static_cast<wchar_t>(u - 32);
  if (u == 0x3AC) return static_cast<wchar_t>(0x386);
  if (u >= 0x3AD && u <= 0x3AF) return static_cast<wchar_t>(u - 37);
  if (u == 0x3CC) return static_cast<wchar_t>(0x38C);
  if (u == 0x3CD || u == 0x3CE) return static_cast<wchar_t>(u - 63);
  if (u >= 0x430 && u <= 0x44F) return static_cast<wchar_t>(u - 32);
  if (u >= 0x450 && u <= 0x45F) return static_cast<wchar_t>(u - 80);
  if (u >= 0xFF41 && u <= 0xFF5A) return static_cast<wchar_t>(u - 32);
  return c;
}

std::wstring LowerCase(std::wstring_view text) {
  std::wstring out(text);
  // One character replaces one, so the length stays the same.
  for (auto& c : out) c = LowerChar(c);
  return out;
}

std::wstring UpperCase(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) c = UpperChar(c);
  return out;
}

std::wstring DropLastChars(std::wstring_view text, std::size_t n) {
  // Without this check the subtraction below would wrap round and the whole text would come back.
  // An n equal to the length gives an empty text.
  if (text.size() < n) Raise(err::kInvalidProcedureCall);
  return std::wstring(text.substr(0, text.size() - n));
}

std::wstring TrimSpaces(std::wstring_view text) {
  // Only U+0020 counts, so tabs and line ends stay. Once a first other character is found, the
  // search for the last one cannot fail.
  const auto first = text.find_first_not_of(L' ');
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(L' ');
  return std::wstring(text.substr(first, last - first + 1));
}

}  // namespace kdr

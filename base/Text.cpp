// UTF conversions and character-wise string operations.
#include "base/Text.h"

#include "base/Failure.h"

namespace kdr {
namespace {

// Converts text between wchar_t strings and UTF-8 or UTF-16LE one code point at a time, and maps
// case and cuts strings by wchar_t unit. The size of wchar_t decides at compile time whether
// surrogate pairs are split and joined or code points are stored whole. Malformed UTF-8 raises
// nothing and leaves this replacement character in the result; only DropLastChars calls Raise.
// LowerChar and UpperChar in the header send characters from 0x80 up to the two mappings here.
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
    // Above 0xFFFF one 16-bit unit is too small, so the 20 bits left after the subtraction are
    // split in halves. U+1F600 leaves 0xF600, which gives 0xD83D and then 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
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
          // Joins a surrogate pair; the extra step of i keeps the low half from being encoded
          // again as a character of its own.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // A 32-bit wchar_t can hold values beyond the last code point, which the four-byte form must
    // not be given.
    if (c > 0x10FFFF) c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

std::wstring FromUtf8(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits tell how many continuation bytes follow: 0xE2 gives 2. A
    // continuation byte in lead position, or 0xF8 and above, gives -1.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    // The last continuation byte must lie inside the text: a lead that needs 2 with only 1 byte
    // after it is truncated. The added 1 lets a final ASCII byte pass.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size() + (extra == 0 ? 1 : 0)) {
      AppendWide(out, kReplacement);  // stray or truncated sequence
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((cont & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cont & 0x3Fu);
    }
    if (!ok) {
      AppendWide(out, kReplacement);
      // Only the lead is passed over, so the bytes after it are read afresh: E2 41 42 gives
      // U+FFFD, A, B.
      ++i;
      continue;
    }
    AppendWide(out, c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::wstring FromUtf16Le(const std::byte* data, std::size_t units) {
  std::wstring out;
  out.reserve(units);
  auto unit = [&](std::size_t i) {
    // Builds each unit from single bytes, low byte first, so data needs no alignment and the
    // machine's byte order does not matter.
    return static_cast<char32_t>(static_cast<unsigned>(data[2 * i]) | (static_cast<unsigned>(data[2 * i + 1]) << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    // A 16-bit wchar_t takes the units as they are; only the wider one needs pairs joined.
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
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if ((u >= 0xC0 && u <= 0xDE && u != 0xD7)) return static_cast<wchar_t>(u + 32);
  if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149 && u != 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except 0x139-0x148 and 0x179-0x17E (odd upper).
    const bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    // Neighbours form a pair, so an upper-case letter moves up by one: 0x100 becomes 0x101, and
    // 0x139, in an odd-upper run, becomes 0x13A.
    if (oddUpper ? (u % 2 == 1) : (u % 2 == 0)) return static_cast<wchar_t>(u + 1);
    return c;
  }
  if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return static_cast<wchar_t>(u + 32);  // Greek
  if (u >= 0x410 && u <= 0x42F) return static_cast<wchar_t>(u + 32);                // Cyrillic
  // This Cyrillic row lies 80 below its small letters, not 32: 0x401 becomes 0x451.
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
      // Steps down only if LowerChar leads back to c, so the two mappings agree on the pair.
      if (LowerChar(upper) == c) return upper;
    }
    return c;
  }
  // 0x3C2, the final sigma, is left alone because the place 32 below it holds no letter.
  if (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) return static_cast<wchar_t>(u - 32);
  if (u >= 0x430 && u <= 0x44F) return static_cast<wchar_t>(u - 32);
  if (u >= 0x450 && u <= 0x45F) return static_cast<wchar_t>(u - 80);
  if (u >= 0xFF41 && u <= 0xFF5A) return static_cast<wchar_t>(u - 32);
  return c;
}

std::wstring LowerCase(std::wstring_view text) {
  std::wstring out(text);
  // Each unit is replaced in place by one unit, so length and positions stay those of the input.
  for (auto& c : out) c = LowerChar(c);
  return out;
}

std::wstring UpperCase(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) c = UpperChar(c);
  return out;
}

std::wstring RightChars(std::wstring_view text, std::size_t n) {
  return std::wstring(n >= text.size() ? text : text.substr(text.size() - n));
}

std::wstring DropLastChars(std::wstring_view text, std::size_t n) {
  // The sizes are unsigned, so without this test a too large n would wrap the subtraction below.
  // An n equal to the size passes and gives an empty text.
  if (text.size() < n) Raise(err::kInvalidProcedureCall);
  return std::wstring(text.substr(0, text.size() - n));
}

std::wstring TrimSpaces(std::wstring_view text) {
  const auto first = text.find_first_not_of(L' ');
  // Empty or all-space text ends here; past this point a non-space exists, so the search for the
  // last one must succeed.
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(L' ');
  return std::wstring(text.substr(first, last - first + 1));
}

}  // namespace kdr

// The text helpers where a fault shows only beyond ASCII or at a text's very
// end: case without regard to case (which keys, roots and extensions are
// compared by), the UTF conversions at each boundary of their encodings, and
// a text cut by exactly its own length.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"

namespace kdr::test {
namespace {

std::string Hex(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) out += std::to_string(static_cast<unsigned>(c)) + " ";
  return out;
}

// ---- Case -----------------------------------------------------------------------

struct CasePair {
  const char* name;
  wchar_t upper;
  wchar_t lower;
};

class BaseTextCasePair : public ::testing::TestWithParam<CasePair> {};

TEST_P(BaseTextCasePair, EachCaseMapsToTheOtherAndBothAreTheSameName) {
  const auto& c = GetParam();
  EXPECT_EQ(static_cast<unsigned>(LowerChar(c.upper)), static_cast<unsigned>(c.lower));
  EXPECT_EQ(static_cast<unsigned>(UpperChar(c.lower)), static_cast<unsigned>(c.upper));
  EXPECT_EQ(static_cast<unsigned>(LowerChar(c.lower)), static_cast<unsigned>(c.lower));
  EXPECT_EQ(static_cast<unsigned>(UpperChar(c.upper)), static_cast<unsigned>(c.upper));
  const std::wstring folder = std::wstring(L"D:\\") + c.upper + L"\\x.kdr";
  EXPECT_TRUE(EqualsNoCase(folder, std::wstring(L"d:\\") + c.lower + L"\\X.KDR"));
}

INSTANTIATE_TEST_SUITE_P(
    Base, BaseTextCasePair,
    ::testing::Values(
        CasePair{"LatinOneFirst", L'\u00c0', L'\u00e0'}, CasePair{"BeforeTimes", L'\u00d6', L'\u00f6'},
        CasePair{"AfterTimes", L'\u00d8', L'\u00f8'}, CasePair{"Thorn", L'\u00de', L'\u00fe'},
        CasePair{"YWithDiaeresis", L'\u0178', L'\u00ff'}, CasePair{"ExtendedAFirst", L'\u0100', L'\u0101'},
        CasePair{"ExtendedAOddUpperFirst", L'\u0139', L'\u013a'},
        CasePair{"ExtendedAOddUpperLast", L'\u0147', L'\u0148'}, CasePair{"ExtendedAEvenAgain", L'\u014a', L'\u014b'},
        CasePair{"ExtendedAZAcute", L'\u0179', L'\u017a'}, CasePair{"ExtendedALast", L'\u017d', L'\u017e'},
        CasePair{"GreekAlpha", L'\u0391', L'\u03b1'}, CasePair{"GreekRho", L'\u03a1', L'\u03c1'},
        CasePair{"GreekSigma", L'\u03a3', L'\u03c3'}, CasePair{"GreekUpsilonDialytika", L'\u03ab', L'\u03cb'},
        CasePair{"GreekAlphaTonos", L'\u0386', L'\u03ac'}, CasePair{"GreekEpsilonTonos", L'\u0388', L'\u03ad'},
        CasePair{"GreekIotaTonos", L'\u038a', L'\u03af'}, CasePair{"GreekOmicronTonos", L'\u038c', L'\u03cc'},
        CasePair{"GreekUpsilonTonos", L'\u038e', L'\u03cd'}, CasePair{"GreekOmegaTonos", L'\u038f', L'\u03ce'},
        CasePair{"CyrillicA", L'\u0410', L'\u0430'}, CasePair{"CyrillicYa", L'\u042f', L'\u044f'},
        CasePair{"CyrillicIeGrave", L'\u0400', L'\u0450'}, CasePair{"CyrillicDzhe", L'\u040f', L'\u045f'},
        CasePair{"FullWidthA", L'\uff21', L'\uff41'}, CasePair{"FullWidthZ", L'\uff3a', L'\uff5a'}),
    [](const auto& test) { return std::string(test.param.name); });

// Characters with no other case here: each is its own upper and lower case
// and no neighbour's.
TEST(BaseTextCase, ACharacterWithoutAPartnerIsLeftAlone) {
  const wchar_t alone[] = {
      L'\u00d7', L'\u00f7',  // times and division, inside the Latin-1 letters
      L'\u00df',             // sharp s: its upper case is two letters
      L'\u0138', L'\u0149',  // kra, n preceded by apostrophe
      L'\u0180',             // past Latin Extended-A: not its neighbour's case
      L'\u03a2',             // the unassigned gap among the Greek capitals
      L'\uff3b', L'\uff5b',  // full-width brackets beside the letters
  };
  for (const wchar_t c : alone) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_EQ(static_cast<unsigned>(LowerChar(c)), static_cast<unsigned>(c));
    EXPECT_EQ(static_cast<unsigned>(UpperChar(c)), static_cast<unsigned>(c));
    EXPECT_FALSE(EqualsNoCase(std::wstring(1, c), std::wstring(1, static_cast<wchar_t>(c + 1))));
    EXPECT_FALSE(EqualsNoCase(std::wstring(1, c), std::wstring(1, static_cast<wchar_t>(c - 1))));
  }
}

// ---- UTF-8 ------------------------------------------------------------------------

struct Utf8Case {
  const char* name;
  std::string_view utf8;
  std::wstring wide;
};

constexpr wchar_t kBad = L'\ufffd';

class BaseTextFromUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(BaseTextFromUtf8, DecodesWhatIsValidAndReplacesEachByteOfWhatIsNot) {
  const auto& c = GetParam();
  EXPECT_EQ(Hex(FromUtf8(c.utf8)), Hex(c.wide));
}

// The views end where the data does, with more bytes behind them that a
// read past the end would take.
INSTANTIATE_TEST_SUITE_P(
    Base, BaseTextFromUtf8,
    ::testing::Values(Utf8Case{"LastOfOneByte", "\x7f", L"\u007f"}, Utf8Case{"FirstOfTwoBytes", "\xc2\x80", L"\u0080"},
                      Utf8Case{"LastOfTwoBytes", "\xdf\xbf", L"\u07ff"},
                      Utf8Case{"FirstOfThreeBytes", "\xe0\xa0\x80", L"\u0800"},
                      Utf8Case{"LastOfThreeBytes", "\xef\xbf\xbf", L"\uffff"},
                      Utf8Case{"FirstOfFourBytes", "\xf0\x90\x80\x80", L"\U00010000"},
                      Utf8Case{"LastOfFourBytes", "\xf4\x8f\xbf\xbf", L"\U0010ffff"},
                      Utf8Case{"BeyondTheLastCharacter", "\xf4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
                      Utf8Case{"FourByteLeadTooHigh",
                               "\xf5\x80\x80\x80"
                               "a",
                               {kBad, kBad, kBad, kBad, L'a'}},
                      Utf8Case{"FiveByteLead", "\xf8\x88\x80\x80\x80", {kBad, kBad, kBad, kBad, kBad}},
                      Utf8Case{"OverlongNul", "\xc0\x80", {kBad, kBad}},
                      Utf8Case{"OverlongSlash", "\xc1\xaf", {kBad, kBad}},
                      Utf8Case{"OverlongThreeBytes", "\xe0\x9f\xbf", {kBad, kBad, kBad}},
                      Utf8Case{"OverlongFourBytes", "\xf0\x8f\xbf\xbf", {kBad, kBad, kBad, kBad}},
                      Utf8Case{"BeforeTheSurrogates", "\xed\x9f\xbf", L"\ud7ff"},
                      Utf8Case{"FirstSurrogate", "\xed\xa0\x80", {kBad, kBad, kBad}},
                      Utf8Case{"LastSurrogate", "\xed\xbf\xbf", {kBad, kBad, kBad}},
                      Utf8Case{"AfterTheSurrogates", "\xee\x80\x80", L"\ue000"},
                      Utf8Case{"ContinuationNotOne", "\xe2\x28\xa1", {kBad, L'(', kBad}},
                      Utf8Case{"ThirdByteNotContinuation", "\xe2\x82\x28", {kBad, kBad, L'('}},
                      Utf8Case{"StrayContinuation", "a\x80z", {L'a', kBad, L'z'}},
                      Utf8Case{"TwoBytesCutAtTheEnd", std::string_view("a\xc3\xa9", 2), {L'a', kBad}},
                      Utf8Case{"ThreeBytesCutAtTheEnd", std::string_view("\xe2\x82\xac", 2), {kBad, kBad}},
                      Utf8Case{"FourBytesCutAtTheEnd", std::string_view("\xf0\x9f\x98\x80", 3), {kBad, kBad, kBad}}),
    [](const auto& test) { return std::string(test.param.name); });

struct WideCase {
  const char* name;
  std::wstring_view wide;
  std::string utf8;
};

class BaseTextToUtf8 : public ::testing::TestWithParam<WideCase> {};

TEST_P(BaseTextToUtf8, EncodesEachCharacterAndALoneSurrogateAsTheReplacement) {
  const auto& c = GetParam();
  EXPECT_EQ(ToUtf8(c.wide), c.utf8);
}

// A lone surrogate is no character: the replacement, never bytes no decoder takes.
const std::string kBadUtf8 = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Base, BaseTextToUtf8,
    ::testing::Values(WideCase{"OneByte", L"\u007f", "\x7f"}, WideCase{"TwoBytes", L"\u0080\u07ff", "\xc2\x80\xdf\xbf"},
                      WideCase{"ThreeBytes", L"\u0800\uffff", "\xe0\xa0\x80\xef\xbf\xbf"},
                      WideCase{"FourBytes", L"\U00010000\U0010ffff", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
                      WideCase{"LoneLowSurrogate", std::wstring_view(L"\xdc00z", 2), kBadUtf8 + "z"},
                      // The view ends after the high half; its low half lies beyond.
                      WideCase{"LoneHighSurrogateAtTheEnd", std::wstring_view(L"a\xd800\xdc00", 2), "a" + kBadUtf8}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BaseTextFromUtf16Le, PairsHalvesOnlyWithinTheUnitsGiven) {
  const unsigned char bytes[] = {0x3d, 0xd8, 0x00, 0xde, 0x3d, 0xd8, 0x00, 0xde};  // U+1F600 twice
  const auto* data = reinterpret_cast<const std::byte*>(bytes);
  EXPECT_EQ(Hex(FromUtf16Le(data, 4)), Hex(L"\U0001f600\U0001f600"));
  // Three units: the second high half stays alone, its low half unread.
  EXPECT_EQ(Hex(FromUtf16Le(data, 3)), Hex(std::wstring(L"\U0001f600") + static_cast<wchar_t>(0xd83d)));
}

// ---- Cutting ----------------------------------------------------------------------

TEST(BaseTextDropLastChars, CutsATextOfExactlyTheLengthToNothingAndRefusesAShorterOne) {
  struct Case {
    std::wstring_view text;
    std::size_t n;
    std::wstring expected;  // none: refused
    bool refused;
  };
  const Case cases[] = {
      {L"Plans.lnk", 4, L"Plans", false},
      {L".lnk", 4, L"", false},  // a shortcut named only by its extension
      {L"lnk", 4, L"", true},
      {L"", 0, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    if (c.refused) {
      try {
        DropLastChars(c.text, c.n);
        ADD_FAILURE() << "not refused";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.details().number, err::kInvalidProcedureCall);
      }
    } else {
      EXPECT_EQ(DropLastChars(c.text, c.n), c.expected);
    }
  }
}

}  // namespace
}  // namespace kdr::test

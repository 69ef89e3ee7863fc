// The locale font table and the font internationalisation of a container and
// its controls, on fake GDI services and fake controls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeFonts.h"
#include "fakes/RecordingSink.h"
#include "settings/MI18NUtilities.h"

namespace kdr::test {
namespace {

using settings::ContainerKind;
using Calls = std::vector<std::string>;

// The location that each report from SetInternationalizeFont must carry, whichever step failed.
const std::string kLocation = "MI18NUtilities:SetInternationalizeFont()";

// Step 8 on the fake container's handles: the kept object back, the context
// released against the window, the GUI font deleted.
const Calls kRestore = {"SelectObject(0xdc,0x44)", "ReleaseDC(0x70,0xdc)", "DeleteObject(0x17)"};

// Gives the last n calls, or all of them when there are fewer; without that test the start would
// lie before the first element. Of six calls, Tail(calls, 3) gives the fourth to the sixth.
Calls Tail(const Calls& calls, std::size_t n) {
  return n > calls.size() ? calls : Calls(calls.end() - static_cast<std::ptrdiff_t>(n), calls.end());
}

class SettingsFonts : public ::testing::Test {
 protected:
  void Run(settings::FontContainer* container) { utilities.SetInternationalizeFont(container); }
  std::vector<std::string> Locations() const {
    std::vector<std::string> out;
    for (const auto& r : sink.reports) out.push_back(ToUtf8(r.location));
    return out;
  }
  // The device context holds what it held before, was released and the font deleted.
  void ExpectRestored() const {
    // The three restoring calls must be the very last ones, so nothing may touch the platform
    // after the font is deleted.
    EXPECT_EQ(Tail(fonts.calls, 3), kRestore);
    EXPECT_EQ(fonts.SelectedIn(settings::DeviceContext{0xdc}), fonts.originalObject);
  }

  RecordingSink sink;
  FakeFontServices fonts;
  // Built from sink and fonts, which therefore have to be declared above it.
  settings::MI18NUtilities utilities{sink, fonts};
  FakeFontContainer form{ContainerKind::Form};
};

// ---- The locale table ------------------------------------------------------

struct LocaleCase {
  std::uint32_t lcid;
  std::int16_t charset;
  // No value means that the locale leaves a control's size as it was designed.
  std::optional<std::int16_t> size;
};

class SettingsFontsLocale : public SettingsFonts, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(SettingsFontsLocale, SetsEveryControlToTheFaceAndTheLocalesFont) {
  const auto& c = GetParam();
  // The table is asked directly before the whole run, so a failure shows whether the row is wrong
  // or its use.
  const auto row = settings::LocaleFontFor(c.lcid);
  EXPECT_EQ(row.charset, c.charset);
  EXPECT_EQ(row.size, c.size);

  fonts.lcid = c.lcid;
  // first is read again after second has been added, so AddControl has to keep the controls it
  // made earlier in place.
  auto& first = form.AddControl();
  auto& second = form.AddControl();
  Run(&form);

  // The order of the writes counts as well: face, character set, then the size if the locale has
  // one. For 1041 that is Tahoma, 128 and 9; for 1033 it is Tahoma and 1, and the size stays at
  // 10.
  Calls writes = {"Name=Tahoma", "Charset=" + std::to_string(c.charset)};
  if (c.size) writes.push_back("Size=" + std::to_string(*c.size));
  for (const auto* control : {&first, &second}) {
    EXPECT_EQ(control->font.writes, writes);
    EXPECT_EQ(control->font.name, L"Tahoma");
    EXPECT_EQ(control->font.charset, c.charset);
    EXPECT_EQ(control->font.size, c.size.value_or(10));  // 10: as designed
  }
  // The container's own font: the face at 8 points, its character set untouched.
  EXPECT_EQ(form.font.writes, (Calls{"Name=Tahoma", "Size=8"}));
  EXPECT_TRUE(sink.reports.empty());
}

// The first seven locales have a character set of their own and 9 points. The last three get
// character set 1 and no size. Each test is named after its locale number.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsFontsLocale,
                         ::testing::Values(LocaleCase{1028, 136, 9}, LocaleCase{1041, 128, 9}, LocaleCase{1042, 129, 9},
                                           LocaleCase{2052, 134, 9}, LocaleCase{2066, 130, 9}, LocaleCase{3076, 136, 9},
                                           LocaleCase{4100, 136, 9}, LocaleCase{1033, 1, std::nullopt},
                                           LocaleCase{1040, 1, std::nullopt}, LocaleCase{0, 1, std::nullopt}),
                         [](const auto& test) { return std::to_string(test.param.lcid); });

// ---- The platform calls ------------------------------------------------------

TEST_F(SettingsFonts, ReadsTheGuiFaceAndRestoresTheContextForBothKinds) {
  for (const auto kind : {ContainerKind::Form, ContainerKind::UserControl}) {
    SCOPED_TRACE(kind == ContainerKind::Form ? "form" : "user control");
    // Both rounds share one fake, so its record and its selected objects are cleared; otherwise
    // the second round would be compared with the calls of the first as well.
    fonts.calls.clear();
    fonts.selected.clear();
    FakeFontContainer container(kind);
    auto& control = container.AddControl();

    Run(&container);

    // The whole list is compared, so an extra platform call fails too. The face must be read while
    // the GUI font is selected, and the locale is asked after that. The restore then selects 0x44,
    // the object the context held at the start.
    EXPECT_EQ(fonts.calls, (Calls{"GetStockObject(17)", "SelectObject(0xdc,0x17)", "GetTextFace(0xdc,80)",
                                  "GetUserDefaultLCID", kRestore[0], kRestore[1], kRestore[2]}));
    EXPECT_EQ(fonts.SelectedIn(settings::DeviceContext{0xdc}), fonts.originalObject);
    EXPECT_EQ(container.font.name, L"Tahoma");
    EXPECT_EQ(control.font.name, L"Tahoma");
  }
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(SettingsFonts, FaceOf79CharactersIsTakenWhole) {
  std::wstring face;
  // The buffer holds 80 characters, so 79 and the closing NUL are the most that fit. The letters
  // run from A to Z and start over, which makes a lost or shifted character visible.
  for (int i = 0; i < 79; ++i) face += static_cast<wchar_t>(L'A' + i % 26);
  fonts.face = face;
  auto& control = form.AddControl();

  Run(&form);

  EXPECT_EQ(form.font.name, face);
  EXPECT_EQ(control.font.name, face);
  EXPECT_TRUE(sink.reports.empty());
}

// ---- Controls that are skipped -------------------------------------------------

TEST_F(SettingsFonts, ControlsWithoutFontOrRefusingTheFaceAreSkippedSilently) {
  fonts.lcid = 1041;
  auto& before = form.AddControl();
  form.AddControl(/*withFont=*/false);
  auto& refusing = form.AddControl();
  refusing.font.failing = {FontMember::Name};
  auto& after = form.AddControl();

  Run(&form);

  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(refusing.font.writes, (Calls{"Name=Tahoma"}));  // tried, then left alone
  EXPECT_EQ(refusing.font.charset, 0);
  for (const auto* control : {&before, &after}) {
    EXPECT_EQ(control->font.writes, (Calls{"Name=Tahoma", "Charset=128", "Size=9"}));
  }
  ExpectRestored();
}

// ---- Failures that end the work ------------------------------------------------

class SettingsFontsRefusal : public SettingsFonts, public ::testing::WithParamInterface<FontMember> {};

// A control that took the face but refuses the character set or the size ends the work, unlike one
// that refuses the face itself.
TEST_P(SettingsFontsRefusal, ReportsOnceLeavesLaterControlsAndRestores) {
  fonts.lcid = 1041;
  auto& first = form.AddControl();
  auto& failing = form.AddControl();
  // The parameter names the write that is refused.
  failing.font.failing = {GetParam()};
  auto& later = form.AddControl();

  Run(&form);

  EXPECT_EQ(Locations(), (Calls{kLocation}));
  // The number raised by the fake font reaches the sink unchanged.
  EXPECT_EQ(sink.reports[0].failure.number, kFontFailure);
  // What was done before the failure stays done; the first control is not set back.
  EXPECT_EQ(first.font.writes, (Calls{"Name=Tahoma", "Charset=128", "Size=9"}));
  // The loop stopped at the failing control, so this one keeps the face it was designed with.
  EXPECT_TRUE(later.font.writes.empty());
  EXPECT_EQ(later.font.name, L"MS Sans Serif");
  ExpectRestored();
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsFontsRefusal, ::testing::Values(FontMember::Charset, FontMember::Size),
                         [](const auto& test) { return std::string(NameOf(test.param)); });

TEST_F(SettingsFonts, ContainerFontRefusalReportsOnceAndTouchesNoControl) {
  form.font.failing = {FontMember::Size};
  auto& control = form.AddControl();

  Run(&form);

  EXPECT_EQ(Locations(), (Calls{kLocation}));
  EXPECT_TRUE(control.font.writes.empty());
  ExpectRestored();
}

TEST_F(SettingsFonts, FaceReadThatWritesNothingReportsInvalidArgument) {
  // The face read leaves the buffer as it was, so there is no face name to take from it.
  fonts.faceWritesNothing = true;
  auto& control = form.AddControl();

  Run(&form);

  EXPECT_EQ(Locations(), (Calls{kLocation}));
  EXPECT_EQ(sink.reports[0].failure.number, err::kInvalidProcedureCall);
  EXPECT_TRUE(form.font.writes.empty());
  EXPECT_TRUE(control.font.writes.empty());
  // The restore follows the face read directly: the locale is not asked and no font is written.
  EXPECT_EQ(Tail(fonts.calls, 4), (Calls{"GetTextFace(0xdc,80)", kRestore[0], kRestore[1], kRestore[2]}));
  ExpectRestored();
}

TEST_F(SettingsFonts, ContainerOfNeitherKindChangesNothingAndRestoresOnNullHandles) {
  FakeFontContainer neither(ContainerKind::Neither);
  auto& control = neither.AddControl();
  // A null container and one of neither kind must behave alike: both leave the window and the
  // context null.
  for (settings::FontContainer* container :
       {static_cast<settings::FontContainer*>(&neither), static_cast<settings::FontContainer*>(nullptr)}) {
    SCOPED_TRACE(container ? "neither kind" : "null");
    sink.reports.clear();
    fonts.calls.clear();

    Run(container);

    EXPECT_EQ(Locations(), (Calls{kLocation}));
    EXPECT_EQ(sink.reports[0].failure.number, err::kInvalidProcedureCall);
    // The platform calls are still made, on null handles, and the GUI font is still deleted. The
    // locale is missing because the work failed after the face read.
    EXPECT_EQ(fonts.calls, (Calls{"GetStockObject(17)", "SelectObject(0x0,0x17)", "GetTextFace(0x0,80)",
                                  "SelectObject(0x0,0x0)", "ReleaseDC(0x0,0x0)", "DeleteObject(0x17)"}));
  }
  EXPECT_EQ(neither.reached, (Calls{"Kind"}));  // no controls, context or font asked of it
  EXPECT_TRUE(neither.font.writes.empty());
  EXPECT_TRUE(control.font.writes.empty());
}

// A sink that notes how far the platform calls had got when the report came.
class NotingSink : public RecordingSink {
 public:
  // Keeps a reference, so the fake services must live longer than this sink.
  explicit NotingSink(const FakeFontServices& fonts) : m_Fonts(fonts) {}
  void Report(const FailureDetails& failure, std::wstring_view location) noexcept override {
    // Counted before the report is stored. A second report would overwrite the number, which is
    // why the test first asserts that there is one.
    callsAtReport = m_Fonts.calls.size();
    RecordingSink::Report(failure, location);
  }
  std::size_t callsAtReport = 0;

 private:
  const FakeFontServices& m_Fonts;
};

TEST(SettingsFontsOrder, ReportComesBeforeTheRestore) {
  FakeFontServices fonts;
  NotingSink sink(fonts);
  FakeFontContainer form(ContainerKind::Form);
  form.font.failing = {FontMember::Name};

  settings::MI18NUtilities(sink, fonts).SetInternationalizeFont(&form);

  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.callsAtReport, 3u);  // stock font, select, face read; the restore after
  EXPECT_EQ(fonts.calls.size(), 6u);
}

TEST_F(SettingsFonts, FailingPlatformCallsNeverEscapeAndTheRestStillRuns) {
  // A refused selection fails the work (one report); in the restore step it is
  // passed over, and so is a refused release: the font is still deleted.
  fonts.failing = {FontServicesMember::SelectObject, FontServicesMember::ReleaseDC};
  auto& control = form.AddControl();

  Run(&form);

  EXPECT_EQ(Locations(), (Calls{kLocation}));
  EXPECT_TRUE(control.font.writes.empty());
  EXPECT_EQ(fonts.calls, (Calls{"GetStockObject(17)", "SelectObject(0xdc,0x17)", "SelectObject(0xdc,0x0)",
                                "ReleaseDC(0x70,0xdc)", "DeleteObject(0x17)"}));
}

}  // namespace
}  // namespace kdr::test

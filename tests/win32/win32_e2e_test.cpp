// One File New command end to end under Wine: the real component DLL, its
// real dialog and the real stand-ins of the host platform, registered in the
// prefix, driven by a host's objects and by a user's clicks and keys inside
// the dialog's modal loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Text.h"
#include "base/win32/Handle.h"
#include "dialog/DialogControls.h"
#include "dialog/TreePictures.h"
#include "fakes/ShellLinks.h"
#include "tests/win32/doubles/ForeignDoubles.h"
#include "tests/win32/doubles/Registration.h"
#include "tests/win32/e2e/HostSide.h"
#include "tests/win32/e2e/UserSide.h"

namespace kdr::test::e2e {
namespace {

using kdr::win32::Bstr;

// MachineSettings, the host objects and the registry paths built in the help tests take this one
// name, so that the settings written and the settings looked up lie under the same key.
constexpr wchar_t kKeyName[] = L"kdrEndToEnd.Application";
constexpr wchar_t kExtension[] = L"drw";
// Spaces and Japanese characters are there on purpose for the comparisons: the name is compared
// whole with what HelpFileName() returns and, as UTF-8, with the record of the help function's
// calls. A loss on the way through the registry or a code page would show.
constexpr wchar_t kHelpFile[] = L"C:\\Program Files\\Vorlane\\ヘルプ\\作図.chm";
// Compared character for character with the location of a report, the empty pair of angle brackets
// included.
constexpr wchar_t kLoadFailureLocation[] =
    L"kdrFileNew.CFileNew Command_Initialize()--Failed to Load kdrFileNew_<>.dll Resource Lib";
// The order is that of DialogView::Captions(), the window's title first and then the controls. The
// comparisons take the whole vector, so the language texts 1002 to 1007 must be listed in the same
// order: cmdOK stands third here and text 1004, the OK button's, stands third there.
const std::vector<std::wstring> kDesignCaptions{L"frmFileNew", L"lblTemplates",    L"cmdOK",
                                                L"cmdCancel",  L"cmdSetAsDefault", L"cmdHelp"};

// ---- The texts the user should see -----------------------------------------------

// Every text of the dialog in the language library: its captions and the
// tree's root texts.
std::vector<int> DialogTexts() {
  // The root texts are put in by hand beside the captions' ids. An id met twice would do no harm,
  // because LanguageTexts() stores its results by id.
  std::vector<int> ids{dialog::kPrimaryRootText, dialog::kRegistryRootText};
  for (const auto& caption : dialog::kCaptions) ids.push_back(caption.text);
  return ids;
}

// The dialog's texts in the language library that the real locator names
// for the component's folder, as a user of this locale sees them.
std::map<int, std::wstring> LanguageTexts() {
  // Failures are recorded with EXPECT, since an ASSERT cannot leave a function that returns a
  // value. Without a locator the map comes back empty, and a caller's texts.at() then throws,
  // which ends that test at its first lookup rather than letting it compare against empty texts.
  std::map<int, std::wstring> texts;
  ComPtr<IResourceLibraryLocator> locator;
  EXPECT_EQ(::CoCreateInstance(CLSID_ResourceLibraryLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IResourceLibraryLocator,
                               locator.put_void()),
            S_OK);
  if (!locator) return texts;
  const Bstr folder(BuildFolder());
  const Bstr base(L"kdrFileNew_");
  // Folder and base name go in before the file name is asked for, as the locator makes the name
  // from them and the user's language.
  locator->put_LibraryFolder(folder.get());
  locator->put_BaseName(base.get());
  Bstr file;
  locator->get_LibraryFileName(file.put());
  // Mapped as a data file: the string resources can be read, but no code of the library runs in
  // the test process.
  const kdr::win32::UniqueLibrary library(::LoadLibraryExW(file.str().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  EXPECT_NE(library.get(), nullptr) << ToUtf8(file.str());
  for (const int id : DialogTexts()) {
    // LoadStringW returns the number of characters without the terminator and 0 for a missing
    // string. A text of 500 characters or more would arrive cut to 499.
    wchar_t buffer[500] = {};
    const int n = library ? ::LoadStringW(library.get(), static_cast<UINT>(id), buffer, 500) : 0;
    // The entry is made even when nothing was loaded, so that a later at() finds the id; the empty
    // text is what the next line reports, with the id and the file's name.
    texts[id] = std::wstring(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
    EXPECT_FALSE(texts[id].empty()) << "string " << id << " of " << ToUtf8(file.str());
  }
  return texts;
}

// The face of the system's GUI font, as a device context realises it.
std::wstring GuiFontFace() {
  // A null window asks for the screen's device context. The guard for the selected font is
  // declared after the one for the context and so goes first, while the context it belongs to
  // still exists.
  const auto screen = kdr::win32::GetWindowDc(nullptr);
  const auto selected = kdr::win32::SelectInto(screen.get(), ::GetStockObject(DEFAULT_GUI_FONT));
  // LF_FACESIZE counts the terminator. The buffer starts as zeros, so a failed call gives an empty
  // name and not stray characters.
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(screen.get(), LF_FACESIZE, face);
  return face;
}

// Gives failure messages one line per tree path. The paths are turned into UTF-8 because the
// messages are narrow strings and the names may be Japanese.
std::string Describe(const std::vector<std::wstring>& lines) {
  std::string text;
  for (const auto& line : lines) text += "\n    " + ToUtf8(line);
  return text;
}

// ---- The world of one test -------------------------------------------------------------

struct WorldOptions {
  bool languageLibraries = true;         // false: the component runs from a folder without them
  bool registryFolderIsPrimary = false;  // the registry names the primary folder, in upper case
};

// The component from a folder of its own, beside no language library.
std::wstring ComponentWithoutLanguages(const TempFolder& folder) {
  // Called from the initialiser list of World for componentPath, by which time the component's
  // folder exists because it is the first member. The copy, not the built file, is then what gets
  // registered, so the component looks for its language libraries in a folder that holds none. An
  // existing copy would be overwritten (FALSE as the last argument).
  const std::wstring copy = folder.path() + L"\\kdrFileNew412.dll";
  EXPECT_TRUE(::CopyFileW((BuildFolder() + L"\\kdrFileNew412.dll").c_str(), copy.c_str(), FALSE));
  return copy;
}

// Everything one test needs, made in this order and gone in the reverse.
struct World {
  // Members are built in the order of their declaration below, whatever order this list has. The
  // arguments rely on that: the settings need the library's folders, the servers need
  // componentPath, and the host needs the window's handle. Moving a declaration can therefore hand
  // a constructor an object that does not exist yet.
  explicit World(const WorldOptions& options)
      : library(temp),
        componentPath(options.languageLibraries ? BuildFolder() + L"\\kdrFileNew412.dll"
                                                : ComponentWithoutLanguages(componentFolder)),
        servers(componentPath),
        settings(kKeyName, options.registryFolderIsPrimary ? UpperCase(library.primary) : library.shared, kHelpFile,
                 kExtension),
        host(window.get(), kKeyName, library.primary) {}

  TempFolder componentFolder;     // goes once COM has let go of a component loaded from it
  win32::ComApartment apartment;  // the host's user-interface thread
  TempFolder temp;
  TemplateLibrary library;
  std::wstring componentPath;
  // Declared after componentPath, which it registers, and before the host objects, so that the
  // registration outlives them on the way down.
  RegisteredServers servers;
  MachineSettings settings;
  ErrorLog log;
  HostWindow window;
  // Last because it is given the window's handle and the primary folder; it is thus the first to
  // go, before the window and the settings it refers to.
  Host host;
};

// A test calls StartCommand(), runs Activate() with the user's steps, and then reads what the
// host's objects, the settings and the error log recorded. Activate() returns after the dialog's
// modal loop has ended, so anything to be seen while the dialog is up must be read in a step and
// kept in a variable of the test.
class EndToEnd : public ::testing::Test {
 protected:
  // The world is made here and not in a constructor, because a virtual call from the constructor
  // would reach the base's Options() and a fixture's own choice would be lost.
  void SetUp() override { world = std::make_unique<World>(Options()); }
  // GoogleTest runs this even after a SetUp() that skipped or failed. Both resets do nothing on
  // empty pointers, so a fixture may skip before the world was made.
  void TearDown() override {
    fileNew.Reset();  // the component goes before the host's side
    world.reset();
  }
  virtual WorldOptions Options() const { return {}; }

  // A new command object given the host's command, its control attached.
  void StartCommand() {
    // A failing ASSERT here leaves this helper, not the test that called it. Activate() therefore
    // checks for the command control again before it uses it.
    fileNew = CreateFileNew();
    ASSERT_TRUE(fileNew);
    ASSERT_EQ(CommandInitialize(*fileNew.Get(), host().command.Get()), S_OK);
    ASSERT_NE(host().driver(), nullptr) << "the command control did not attach to the host's command object";
  }
  // One activation with the user's steps inside it.
  ScriptResult Activate(std::vector<Step> steps) {
    // Asked for afresh on each activation: when the user has closed the dialog and it is reached
    // again, the host's command object holds a different control from before.
    IzuCommandDriver* driver = host().driver();
    if (driver == nullptr) {
      ADD_FAILURE() << "no command control to activate";
      return {};
    }
    // A reference of its own for the length of the run. A step may close the dialog, and a host
    // member may drop the command object while the event is being raised; the control must outlive
    // both, as the two lambdas below go on using it.
    ComPtr<IzuCommandDriver> keep(driver);
    auto result =
        RunInsideDialog([&] { return keep->RaiseActivate(); }, std::move(steps), [&] { keep->RaiseDeactivate(); });
    EXPECT_EQ(result.raised, S_OK);
    return result;
  }

  Host& host() const { return world->host; }
  const TemplateLibrary& templates() const { return world->library; }
  // The separator is added here, so a relative path must come without one in front: "Sub\d.kdr"
  // gives the primary folder, a backslash and that text.
  std::wstring Primary(const std::wstring& relative) const { return templates().primary + L"\\" + relative; }
  std::wstring Shared(const std::wstring& relative) const { return templates().shared + L"\\" + relative; }
  std::vector<ErrorLog::Entry> Reports() const { return world->log.Entries(); }
  // Every activation fills its tree afresh: meeting its roots again is no failure.
  void ExpectNoReports() const { EXPECT_TRUE(world->log.Locations().empty()) << Log(); }
  std::string Log() const { return world->log.Describe(); }

  // Declared before fileNew, so that the command object would go first even by plain destruction;
  // TearDown() does the same explicitly.
  std::unique_ptr<World> world;
  ComPtr<_CFileNew> fileNew;
};

// How the second argument of each Add was passed: as the host's type library
// received it (kind as passed, and the error code of an error value).
struct PassedOption {
  VARTYPE kind = VT_EMPTY;
  // Filled in for an error value and left at S_OK for other kinds, so that the defaulted
  // comparison does not depend on leftovers.
  SCODE code = S_OK;
  std::size_t arguments = 0;
  friend bool operator==(const PassedOption&, const PassedOption&) = default;
};
// GoogleTest uses this to print vectors that differ. The stream is set back to decimal after the
// error code, or the numbers printed behind it would come out in hexadecimal.
std::ostream& operator<<(std::ostream& out, const PassedOption& o) {
  return out << "{" << o.arguments << " arguments, second of kind " << o.kind << " code 0x" << std::hex << o.code
             << std::dec << "}";
}
std::vector<PassedOption> AddOptions(const HostDocumentsDouble& documents) {
  std::vector<PassedOption> passed;
  for (const auto& call : documents.invokes) {
    // Calls to other members of the documents object are passed over, so the result has one entry
    // for each Add, in the order of the calls.
    if (call.id != 4) continue;
    PassedOption option{VT_EMPTY, S_OK, call.values.size()};
    // An Add with fewer than two arguments keeps VT_EMPTY and S_OK with its true argument count.
    // It then differs from kNotSupplied and the message shows how many arguments came.
    if (call.kinds.size() >= 2) {
      option.kind = call.kinds[1];
      if ((call.values[1])->vt == VT_ERROR) option.code = (call.values[1])->scode;
    }
    passed.push_back(option);
  }
  return passed;
}
// An optional argument left out of an Automation call still takes its place in the argument list,
// as a VT_ERROR value carrying DISP_E_PARAMNOTFOUND. Hence two arguments and not one.
const PassedOption kNotSupplied{VT_ERROR, DISP_E_PARAMNOTFOUND, 2};

// What the tree shows when the dialog first opens on the templates: the
// first template in order of addition (l.kdr, reached through the folder
// shortcut) is highlighted, so its folders are open.
std::vector<std::wstring> TreeAtFirstOpen(const std::wstring& primaryRoot, const std::wstring& registryRoot) {
  // Folders come before files, and the files are ordered without regard to case: a.kdr, B.KDR,
  // Memo.kdr. Sub and the registry's root appear without children because they are still closed,
  // while Linked is open for its highlighted l.kdr. Shortcuts appear without their .lnk suffix.
  return {primaryRoot,
          primaryRoot + L"/Linked",
          primaryRoot + L"/Linked/l.kdr",
          primaryRoot + L"/Sub",
          primaryRoot + L"/a.kdr",
          primaryRoot + L"/B.KDR",
          primaryRoot + L"/Memo.kdr",
          primaryRoot + L"/Plan.drw",
          primaryRoot + L"/図面.kdr",
          registryRoot};
}

// ---------------------------------------------------------------------------------------
// The road of one File New command, step by step

class EndToEndRoad : public EndToEnd {};

// The stages share one dialog and build on each other: the template chosen by OK is what the later
// activation must highlight, and the reference counts taken early are the measure for the releases
// at the end. A stage inserted or moved changes what the following ones may expect.
TEST_F(EndToEndRoad, FromCreationThroughOneDocumentToRelease) {
  const auto texts = LanguageTexts();
  // In these tests 1008 is the text of the primary root and 1001 that of the registry's root. Tree
  // paths begin with that text, so they differ from one user language to another and cannot be
  // written as constants.
  const std::wstring root = texts.at(1008);
  Host& h = host();

  // 1. Created: the dialog exists, but neither its window nor its controls.
  fileNew = CreateFileNew();
  ASSERT_TRUE(fileNew);
  // With false the search takes in a hidden dialog too, as stage 2 shows by finding one that is
  // not visible. A null result therefore means that no window exists at all.
  EXPECT_EQ(FindDialog(false), nullptr) << "a window before the command object reached its control";
  EXPECT_EQ(HelpFileName(*fileNew.Get()), kHelpFile) << "through the provider's current application";
  // Taken before the dialog gets the application from the command object. A higher count after
  // Initialize shows that a reference is held, and the same count after Terminate that it was
  // given back.
  const ULONG applicationCounts = h.application->References();

  // 2. Command_Initialize: the command object goes to the command control,
  // which attaches to it; reaching the control built the window, hidden,
  // with its design captions and the fonts set by its load.
  ASSERT_EQ(CommandInitialize(*fileNew.Get(), h.command.Get()), S_OK);
  ASSERT_EQ(h.command->attached.size(), 1u);
  ASSERT_NE(h.driver(), nullptr);
  const HWND dialog = FindDialog(false);
  ASSERT_NE(dialog, nullptr);
  DialogView view(dialog);
  EXPECT_FALSE(view.Visible());
  EXPECT_EQ(view.Captions(), kDesignCaptions);
  EXPECT_EQ(view.Roots(), std::vector<std::wstring>{});
  // The id 0 stands for the dialog window itself. The casts give the three values one type,
  // without which the braced list could not be looped over.
  for (const int id : {0, int{kCmdOK}, int{kTreeView1}}) EXPECT_EQ(view.FontFace(id), GuiFontFace()) << id;

  // 3. Initialize: the application from the command object, the captions
  // from the language library; the extension is read (it shows at 4).
  ASSERT_EQ(h.driver()->RaiseInitialize(), S_OK);
  EXPECT_EQ(view.Captions(), (std::vector<std::wstring>{texts.at(1002), texts.at(1003), texts.at(1004), texts.at(1005),
                                                        texts.at(1006), texts.at(1007)}));
  // Guards the loop that follows, which would pass without checking a thing if no name had been
  // asked for.
  EXPECT_FALSE(h.command->namesAsked.empty());
  for (const auto& name : h.command->namesAsked) EXPECT_EQ(name, L"QORApplication");
  EXPECT_GT(h.application->References(), applicationCounts) << "the dialog holds the application";
  EXPECT_FALSE(view.Visible());

  // 4. to 6. Activate: both folders become roots, the walker fills them,
  // the first template is selected and the dialog shows. The user clicks,
  // opens and closes folders, chooses a template and presses OK.
  std::vector<std::wstring> shownAtOpen;
  std::wstring highlightAtOpen;
  bool okAtOpen = false;
  bool hiddenDuringAdd = false;
  // Runs inside the host's Add, in the middle of OK, and so fixes the order of events: the dialog
  // is hidden first, then the document is made, and after that come the follow-up, DialogDismissed
  // and the control's Finished.
  h.documents().onAdd = [&] {
    // The flag starts as false, so the check after the run also fails if Add was not called at
    // all.
    hiddenDuringAdd = !::IsWindowVisible(dialog);
    EXPECT_EQ(h.followUp().followUps, 0) << "the follow-up after the document";
    EXPECT_TRUE(h.application->dialogDismissedPuts.empty());
    EXPECT_FALSE(h.Finished());
  };
  const auto run = Activate({
      {"look at the opened dialog",
       [&](DialogView& v) {
         shownAtOpen = v.Shown();
         highlightAtOpen = v.DropHighlight();
         okAtOpen = v.Enabled(kCmdOK) && v.Enabled(kCmdSetAsDefault);
       }},
      {"click the folder Sub", [&](DialogView& v) { v.Click(root + L"/Sub"); }},
      {"a folder without a dot is no template",
       [&](DialogView& v) {
         EXPECT_FALSE(v.Enabled(kCmdOK));
         EXPECT_FALSE(v.Enabled(kCmdSetAsDefault));
         EXPECT_EQ(v.DropHighlight(), L"") << "the first press in the tree takes the highlight away";
         EXPECT_EQ(v.Selected(), root + L"/Sub");
       }},
      {"open Sub with the right arrow key", [](DialogView& v) { v.PressKey(VK_RIGHT); }},
      {"click d.kdr inside it", [&](DialogView& v) { v.Click(root + L"/Sub/d.kdr"); }},
      {"a template enables OK and Set as Default",
       [](DialogView& v) {
         EXPECT_TRUE(v.Enabled(kCmdOK));
         EXPECT_TRUE(v.Enabled(kCmdSetAsDefault));
       }},
      {"close the primary root by its minus sign", [&](DialogView& v) { v.ClickPlusMinus(root); }},
      {"closing a folder leaves no template",
       [&](DialogView& v) {
         // A tree view moves the selection up to the folder being closed when the selected item
         // lies inside it. The selection goes from d.kdr to the root, which is no template, and
         // both buttons go grey. Sub keeps its open state inside the closed root, which is why
         // d.kdr can be clicked again without a step that opens Sub.
         EXPECT_FALSE(v.Expanded(root));
         EXPECT_FALSE(v.Enabled(kCmdOK));
         EXPECT_FALSE(v.Enabled(kCmdSetAsDefault));
       }},
      {"open it again", [&](DialogView& v) { v.ClickPlusMinus(root); }},
      {"click d.kdr again", [&](DialogView& v) { v.Click(root + L"/Sub/d.kdr"); }},
      {"press OK", [](DialogView& v) { EXPECT_TRUE(v.ClickControl(kCmdOK)); }},
  });
  // Counts the steps of the script above. A smaller number would mean that the dialog ended early
  // and some of the checks inside the steps did not run.
  EXPECT_EQ(run.stepsRun, 11u);
  EXPECT_EQ(shownAtOpen, TreeAtFirstOpen(root, texts.at(1001))) << Describe(shownAtOpen);
  EXPECT_EQ(highlightAtOpen, root + L"/Linked/l.kdr");
  EXPECT_TRUE(okAtOpen);
  // The tree path and the file path are different things: the item shown as root text,
  // "/Sub/d.kdr", reaches the host as the primary folder followed by "\Sub\d.kdr".
  EXPECT_EQ(h.documents().templates, std::vector<std::wstring>{Primary(L"Sub\\d.kdr")});
  EXPECT_EQ(AddOptions(h.documents()), std::vector<PassedOption>{kNotSupplied});
  EXPECT_TRUE(hiddenDuringAdd) << "the dialog goes before the document comes";
  EXPECT_EQ(h.followUp().followUps, 1);
  EXPECT_EQ(h.application->dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_TRUE(h.Finished());
  EXPECT_FALSE(view.Visible());
  const auto stored = world->settings.LastTemplateUsed();
  EXPECT_TRUE(stored.present);
  EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(stored.text, Primary(L"Sub\\d.kdr"));

  // 7. Later: Deactivate (the dialog is hidden already), Activate again, in
  // which the host deactivates, then Terminate and the release.
  EXPECT_EQ(h.driver()->RaiseDeactivate(), S_OK);
  std::wstring highlightAgain;
  Activate(
      {{"look at the dialog again", [&](DialogView& v) { highlightAgain = v.DropHighlight(); }},
       {"the host deactivates the command", [&](DialogView&) { EXPECT_EQ(h.driver()->RaiseDeactivate(), S_OK); }}});
  EXPECT_EQ(highlightAgain, root + L"/Sub/d.kdr") << "the last template used is highlighted";
  EXPECT_FALSE(view.Visible());
  // The one entry is OK's from the first activation; the second activation, ended by the host, has
  // added none.
  EXPECT_EQ(h.application->dialogDismissedPuts.size(), 1u) << "Deactivate sets neither host flag";
  // Finished was true after OK. Finding it false here shows that the earlier answer did not stay
  // in place for the second activation.
  EXPECT_FALSE(h.Finished());
  EXPECT_EQ(h.documents().templates.size(), 1u);
  ExpectNoReports();

  EXPECT_EQ(h.driver()->RaiseTerminate(), S_OK);
  EXPECT_EQ(h.application->References(), applicationCounts) << "Terminate releases the application";
  fileNew.Reset();
  EXPECT_FALSE(::IsWindow(dialog)) << "the dialog is unloaded with the command object";
  // Counted once the command object of the component has gone but while the host still holds the
  // control. What is missing after ReleaseDriver() is then what the control itself held.
  const ULONG commandCounts = h.command->References();
  h.ReleaseDriver();
  EXPECT_EQ(h.command->attached.back(), nullptr) << "the control goes once the host lets go: the component holds none";
  EXPECT_LT(h.command->References(), commandCounts) << "and the control let go of the command object";
  ExpectNoReports();
}

// ---------------------------------------------------------------------------------------
// Each way an activation ends, with the host's flags

struct EndingCase {
  // Becomes part of the test's name through the generator at the end of the table, so it must be
  // unique there and made of letters, digits and underscores.
  const char* name;
  std::vector<Step> steps;              // after the opened dialog is seen
  bool dismissed;                       // DialogDismissed set (True) once
  bool finished;                        // the control's Finished afterwards
  std::vector<std::wstring> documents;  // relative to the primary folder
  bool hostDeactivates = false;         // the host's Deactivate ends it, after the steps
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a parameter
// would be shown as the raw bytes of the struct.
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class EndToEndEndings : public EndToEnd, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndToEndEndings, FlagsDocumentsAndTheDialogAfterwards) {
  const EndingCase& c = GetParam();
  StartCommand();
  Host& h = host();
  HWND dialog = nullptr;
  // The handle is noted from inside the run because the window may be destroyed by the time the
  // activation returns, and could then no longer be searched for.
  std::vector<Step> steps{{"find the dialog", [&](DialogView& v) { dialog = v.window(); }}};
  for (const Step& step : c.steps) steps.push_back(step);
  // A flag in the case rather than a step in the table: the step needs the host of the running
  // test, which does not exist when the table is written down.
  if (c.hostDeactivates) {
    steps.push_back({"the host deactivates", [&](DialogView&) { EXPECT_EQ(h.driver()->RaiseDeactivate(), S_OK); }});
  }
  Activate(steps);

  ASSERT_NE(dialog, nullptr);
  // False for a hidden window and for a destroyed handle alike, so one check serves both the
  // endings that hide the dialog and the close request that may destroy it.
  EXPECT_FALSE(::IsWindowVisible(dialog));
  EXPECT_EQ(h.application->dialogDismissedPuts,
            c.dismissed ? std::vector<VARIANT_BOOL>{VARIANT_TRUE} : std::vector<VARIANT_BOOL>{});
  EXPECT_EQ(h.Finished(), c.finished);
  std::vector<std::wstring> documents;
  for (const auto& d : c.documents) documents.push_back(Primary(d));
  EXPECT_EQ(h.documents().templates, documents);
  // One follow-up for each document: 1 for the case OkButton, 0 for CancelButton. The last
  // template used follows the same rule, and stays empty where no document was made.
  EXPECT_EQ(h.followUp().followUps, static_cast<int>(documents.size()));
  EXPECT_EQ(world->settings.LastTemplateUsed().text, documents.empty() ? L"" : documents.back());
  EXPECT_TRUE(Reports().empty()) << Log();
}

// The item is given relative to the first root, whose text is read from the tree when the step
// runs, so the tables need no language texts. It is captured by value because the step runs long
// after this function has returned.
std::vector<Step> Choose(const std::wstring& item) {
  return {{"click " + ToUtf8(item), [item](DialogView& v) { v.Click(v.Roots().at(0) + L"/" + item); }}};
}

// Both lists are taken by value, so a shared script such as kTabToHelp can be extended without
// being changed itself.
std::vector<Step> Then(std::vector<Step> first, std::vector<Step> more) {
  for (auto& step : more) first.push_back(std::move(step));
  return first;
}

// The name serves the messages and the id picks the control. A click that cannot be made is
// recorded as a failure of the test, and the script is left to go on.
Step Button(const char* name, int id) {
  return {std::string("press ") + name, [id](DialogView& v) { EXPECT_TRUE(v.ClickControl(id)); }};
}
Step Key(const char* name, UINT vk) {
  return {std::string("press the key ") + name, [vk](DialogView& v) { v.PressKey(vk); }};
}

// The two booleans tell the endings apart. Cancel, the close request and the ways to OK set
// DialogDismissed and Finished; Escape sets Finished alone, whether the tree or a button has the
// focus; the host's own Deactivate sets neither. Only the ways to OK name a document.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndEndings,
    ::testing::Values(EndingCase{"CancelButton",
                                 Then(Choose(L"a.kdr"), {Button("Cancel", kCmdCancel)}),
                                 true,
                                 true,
                                 {}},
                      EndingCase{
                          "EscapeInTheTree", Then(Choose(L"a.kdr"), {Key("Escape", VK_ESCAPE)}), false, true, {}},
                      EndingCase{"EscapeOnAButton",
                                 Then(Choose(L"a.kdr"), {Key("Tab", VK_TAB),
                                                         {"the focus left the tree",
                                                          [](DialogView& v) { EXPECT_NE(::GetFocus(), v.tree()); }},
                                                         Key("Escape", VK_ESCAPE)}),
                                 false,
                                 true,
                                 {}},
                      EndingCase{"CloseRequest",
                                 Then(Choose(L"a.kdr"),
                                      {{"ask the window to close", [](DialogView& v) { v.RequestClose(); }}}),
                                 true,
                                 true,
                                 {}},
                      EndingCase{"OkButton", Then(Choose(L"a.kdr"), {Button("OK", kCmdOK)}), true, true, {L"a.kdr"}},
                      EndingCase{"EnterKey", Then(Choose(L"B.KDR"), {Key("Enter", VK_RETURN)}), true, true, {L"B.KDR"}},
                      EndingCase{"DoubleClick",
                                 Then(Choose(L"Plan.drw"),
                                      {{"press again: a double click",
                                        [](DialogView& v) { v.SecondClick(v.Roots().at(0) + L"/Plan.drw"); }}}),
                                 true,
                                 true,
                                 {L"Plan.drw"}},
                      // The folder's click disables OK; the template's click, posted with
                      // its double click, comes first all the same.
                      EndingCase{"DoubleClickPostedAtOnceRightAfterAFolder",
                                 Then(Choose(L"Sub"), {{"a whole double click on Plan.drw, posted at once",
                                                        [](DialogView& v) {
                                                          const std::wstring path = v.Roots().at(0) + L"/Plan.drw";
                                                          v.Click(path);
                                                          v.SecondClick(path);
                                                        }}}),
                                 true,
                                 true,
                                 {L"Plan.drw"}},
                      // A click and a press behind it, posted at once: the press acts on
                      // the template clicked, not on the one highlighted before.
                      EndingCase{"ClickAndOkPostedAtOnce",
                                 {{"click B.KDR and press OK, at once",
                                   [](DialogView& v) {
                                     // B.KDR is chosen because the dialog opens with l.kdr
                                     // highlighted. If the press overtook the click, the host
                                     // would be handed l.kdr and the comparison of the documents
                                     // would show it.
                                     v.Click(v.Roots().at(0) + L"/B.KDR");
                                     EXPECT_TRUE(v.ClickControl(kCmdOK));
                                   }}},
                                 true,
                                 true,
                                 {L"B.KDR"}},
                      EndingCase{"ClickAndEnterPostedAtOnce",
                                 {{"click B.KDR and press Enter, at once",
                                   [](DialogView& v) {
                                     v.Click(v.Roots().at(0) + L"/B.KDR");
                                     v.PressKey(VK_RETURN);
                                   }}},
                                 true,
                                 true,
                                 {L"B.KDR"}},
                      EndingCase{"HostDeactivates", Choose(L"a.kdr"), false, false, {}, true}),
    [](const ::testing::TestParamInfo<EndingCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// A host whose main window cannot be had: OK and Cancel still end their
// activations, and the host is asked for each thing once

struct HwndCase {
  const char* name;
  // Changes how the host's application answers for its window handle. It runs on a live double,
  // after the command control has attached.
  std::function<void(HostApplicationDouble&)> arrange;
};

void PrintTo(const HwndCase& c, std::ostream* out) { *out << c.name; }

// VT_NULL carries no data, so setting the kind on an initialised value is enough. It differs from
// VT_EMPTY, which VariantInit leaves.
win32::VariantValue NullValue() {
  VARIANT value;
  ::VariantInit(&value);
  value.vt = VT_NULL;
  return win32::VariantValue(value);
}

class EndToEndFailingHwnd : public EndToEnd, public ::testing::WithParamInterface<HwndCase> {};

TEST_P(EndToEndFailingHwnd, OkAndCancelEachHideTheDialogAndReportTheWindowOrderStep) {
  StartCommand();
  Host& h = host();
  // Arranged after StartCommand(), so that making the dialog and attaching its control still meet
  // a well-behaved host and what fails is the activations alone.
  GetParam().arrange(*h.application.Get());

  const auto ok = Activate(Then(Choose(L"a.kdr"), {Button("OK", kCmdOK)}));
  EXPECT_FALSE(ok.timedOut);
  EXPECT_EQ(FindDialog(true), nullptr);
  EXPECT_EQ(h.documents().templates, std::vector<std::wstring>{Primary(L"a.kdr")});
  EXPECT_EQ(h.followUp().followUps, 1);
  EXPECT_EQ(h.application->dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_TRUE(h.Finished());

  // The same dialog is activated again after the OK that met the bad handle. This shows that the
  // failure left no state behind that would stop a later activation or its Cancel.
  const auto cancel = Activate({Button("Cancel", kCmdCancel)});
  EXPECT_FALSE(cancel.timedOut);
  EXPECT_EQ(FindDialog(true), nullptr);
  EXPECT_EQ(h.documents().templates.size(), 1u);
  EXPECT_EQ(h.application->dialogDismissedPuts, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_TRUE}));
  EXPECT_TRUE(h.Finished());
  // OK's two window-order steps and Cancel's one.
  EXPECT_EQ(world->log.Locations(), std::vector<std::wstring>(3, L"kdrFileNew.FFileNew HideTheForm")) << Log();
}

// Five ways of giving no usable handle: the member fails, its name is not known, or it succeeds
// with null, an object or a text. They take different paths through a late-bound call and the
// conversion behind it, yet must end in the same three reports.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndFailingHwnd,
    ::testing::Values(
        HwndCase{"AnError",
                 [](HostApplicationDouble& a) {
                   win32::HostFault fault;
                   fault.hr = E_ACCESSDENIED;
                   a.faults[L"hwnd"] = fault;
                 }},
        HwndCase{"NoSuchMember", [](HostApplicationDouble& a) { a.unknownNames.insert(L"hwnd"); }},
        HwndCase{"Null", [](HostApplicationDouble& a) { a.answers[L"hwnd"] = NullValue(); }},
        HwndCase{"AnObject",
                 [](HostApplicationDouble& a) {
                   // The follow-up object is merely one that is at hand; what matters is that the
                   // answer is an object where a number is expected.
                   a.answers[L"hwnd"] = win32::VariantValue(kdr::win32::ObjectVariant(a.followUp.Get()));
                 }},
        HwndCase{"AText",
                 [](HostApplicationDouble& a) {
                   // A text without digits, as a numeric string could be converted to a number and
                   // would then count as a handle.
                   const Bstr text(L"the main window");
                   a.answers[L"hwnd"] = win32::VariantValue(kdr::win32::TextVariant(text.get()));
                 }}),
    [](const ::testing::TestParamInfo<HwndCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// A host window of a thread that does not pump holds no dismissal

// A visible top-level window of a thread of its own, which then pumps no
// messages until released (or for 15 s at most), and then handles what came
// meanwhile and goes.
class StalledWindow {
 public:
  // Both events are manual-reset and start unsignalled. The constructor waits until the thread has
  // stored its window, so get() can be read without a lock afterwards; it is null if the window
  // could not be made, which the test must check.
  StalledWindow()
      : m_Made(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        m_Release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        m_Thread([this] { Run(); }) {
    ::WaitForSingleObject(m_Made.get(), 10000);
  }
  // The release comes before the join. Without it the destructor would sit out what is left of the
  // thread's 15 seconds.
  ~StalledWindow() {
    Release();
    m_Thread.join();
  }
  // The running thread holds a pointer to this object, so a copy or an assignment would leave it
  // working on the wrong one.
  StalledWindow(const StalledWindow&) = delete;
  StalledWindow& operator=(const StalledWindow&) = delete;

  HWND get() const { return m_Window; }
  // May be called more than once, by the test and again by the destructor: setting an event that
  // is already set changes nothing.
  void Release() const { ::SetEvent(m_Release.get()); }
  // True as soon as the thread has stopped holding out, whether it was released or its 15 seconds
  // ran out. To tell a dismissal that had to wait, it must be read before Release().
  bool Resumed() const { return m_Resumed; }

 private:
  void Run() {
    // Made on this thread because a window's messages are handled by the thread that created it.
    // Neither the style nor the show command activates the window, so it does not take the
    // activation from the dialog under test.
    m_Window = ::CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"Stalled host", WS_OVERLAPPEDWINDOW, 160, 120, 400, 300,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (m_Window != nullptr) ::ShowWindow(m_Window, SW_SHOWNOACTIVATE);
    ::SetEvent(m_Made.get());
    ::WaitForSingleObject(m_Release.get(), 15000);
    // Reached on a release or on the time limit. The limit turns a dismissal that blocks on this
    // window into a failed check instead of a hanging test run.
    m_Resumed = true;
    PumpPending();
    // A window can be destroyed only by the thread that made it, so this cannot be left to the
    // destructor.
    if (m_Window != nullptr) ::DestroyWindow(m_Window);
  }

  kdr::win32::UniqueKernelHandle m_Made;
  kdr::win32::UniqueKernelHandle m_Release;
  HWND m_Window = nullptr;
  std::atomic<bool> m_Resumed{false};
  // Declared last so that it starts last: Run() uses the events, the window field and the flag,
  // which must all be initialised by then.
  std::thread m_Thread;
};

class EndToEndStalledHostWindow : public EndToEnd {};

TEST_F(EndToEndStalledHostWindow, CancelEndsTheActivationWhileTheWindowsThreadStillPumpsNothing) {
  const StalledWindow stalled;
  ASSERT_NE(stalled.get(), nullptr);
  Host& h = host();
  // The host's property is a 32-bit number. Window handles have no more than 32 significant bits,
  // so the cast loses nothing. It is set before the command starts so that the component meets no
  // other handle.
  h.application->hwnd = static_cast<LONG>(reinterpret_cast<std::intptr_t>(stalled.get()));
  StartCommand();
  const auto run = Activate({Button("Cancel", kCmdCancel)});
  // Read before Release(), which would itself lead the thread to set the flag. If Cancel had
  // waited on the window's thread, the 15 seconds would have passed and this would be true.
  const bool waited = stalled.Resumed();
  stalled.Release();
  EXPECT_FALSE(waited) << "the dismissal waited for the host window's thread";
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(h.application->dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_TRUE(h.Finished());
  ExpectNoReports();
}

// ---------------------------------------------------------------------------------------
// Whichever way an activation ended, the next show starts on OK: Enter means OK

struct FocusCase {
  const char* name;
  std::vector<Step> steps;       // move the focus and end the activation
  bool closes = false;           // the user's close: the dialog is reached again afterwards
  bool hostDeactivates = false;  // the host's Deactivate ends it, after the steps
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class EndToEndFocus : public EndToEnd, public ::testing::WithParamInterface<FocusCase> {};

// GetFocus() answers for windows of the calling thread only, so the check works because the steps
// run on the dialog's own thread.
Step FocusIs(const char* name, int id) {
  return {std::string("the focus is on ") + name, [id](DialogView& v) {
            if (::GetFocus() != v.Control(id)) throw StepFailure("the focus is elsewhere");
          }};
}
// Three presses lead from OK, where a show starts, to Help, and the last step confirms it. A
// change in the tab order, or a disabled button on the way, makes the script stop matching here
// and not in some later check.
const std::vector<Step> kTabToHelp{Key("Tab", VK_TAB), Key("Tab", VK_TAB), Key("Tab", VK_TAB),
                                   FocusIs("Help", kCmdHelp)};

TEST_P(EndToEndFocus, TheNextShowStartsOnOkAndEnterRunsIt) {
  const FocusCase& c = GetParam();
  StartCommand();
  Host& h = host();
  // The first activation must start on OK as well; otherwise the scripts that count tabs would
  // begin from an unknown place.
  std::vector<Step> steps{FocusIs("OK", kCmdOK)};
  for (const Step& step : c.steps) steps.push_back(step);
  if (c.hostDeactivates) {
    steps.push_back({"the host deactivates", [&](DialogView&) { EXPECT_EQ(h.driver()->RaiseDeactivate(), S_OK); }});
  }
  Activate(steps);
  // The user's close destroys the window and its control shows nothing more, so the command object
  // has to be initialised again before the next activation can open a dialog.
  if (c.closes) {
    ASSERT_EQ(CommandInitialize(*fileNew.Get(), h.command.Get()), S_OK);
  }

  // Some cases make a document in their first activation. Counting from here lets one check serve
  // both: 0 to 1 after CancelButton, 1 to 2 after OkButton.
  const std::size_t documents = h.documents().templates.size();
  bool onOk = false;
  // No template is clicked in this run. The one the dialog highlights on opening is enough for OK
  // to be enabled and for Enter to make a document.
  Activate({{"look at the focus", [&](DialogView& v) { onOk = ::GetFocus() == v.Control(kCmdOK); }},
            Key("Enter", VK_RETURN)});
  EXPECT_TRUE(onOk);
  EXPECT_EQ(h.documents().templates.size(), documents + 1) << "Enter ran OK";
  ExpectNoReports();
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndFocus,
    ::testing::Values(
        FocusCase{"EscapeWithHelpFocused", Then(kTabToHelp, {Key("Escape", VK_ESCAPE)})},
        FocusCase{"CancelButton", {Button("Cancel", kCmdCancel)}},
        FocusCase{"SetAsDefaultThenEscape", {Button("Set as Default", kCmdSetAsDefault), Key("Escape", VK_ESCAPE)}},
        FocusCase{"EscapeInTheTree", Then(Choose(L"a.kdr"), {Key("Escape", VK_ESCAPE)})},
        FocusCase{"CloseRequestWithHelpFocused",
                  Then(kTabToHelp, {{"ask the window to close", [](DialogView& v) { v.RequestClose(); }}}), true},
        FocusCase{"OkButton", Then(Choose(L"a.kdr"), {Button("OK", kCmdOK)})},
        FocusCase{"DoubleClick",
                  Then(Choose(L"Plan.drw"), {{"press again: a double click",
                                              [](DialogView& v) { v.SecondClick(v.Roots().at(0) + L"/Plan.drw"); }}})},
        FocusCase{"HostDeactivatesWithHelpFocused", kTabToHelp, false, true}),
    [](const ::testing::TestParamInfo<FocusCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// Access keys

// The access key of a caption: the character after its "&", or 0.
wchar_t AccessKey(const std::wstring& caption) {
  // A doubled "&&" is a literal ampersand and is stepped over as a pair. In "A && &B" the first
  // find stops at index 2, sees another "&" at 3, goes on from 4 and finds index 5, which gives B.
  // A lone "&" at the very end has no character behind it and ends the loop.
  for (std::size_t at = caption.find(L'&'); at != std::wstring::npos && at + 1 < caption.size();
       at = caption.find(L'&', at + 2)) {
    if (caption[at + 1] != L'&') return caption[at + 1];
  }
  return 0;
}

class EndToEndAccessKeys : public EndToEnd {};

TEST_F(EndToEndAccessKeys, AltWithTheLabelsKeyFocusesTheTreeAndWithCancelsKeyCancels) {
  StartCommand();
  Host& h = host();
  bool treeFocused = false;
  // A label cannot take the focus, so a dialog passes its access key on to the next control, here
  // the tree. Making sure first that OK has the focus shows that the key moved it.
  Activate({FocusIs("OK", kCmdOK),
            {"press Alt with the label's key", [](DialogView& v) { v.PressAltWith(AccessKey(v.Text(kLblTemplates))); }},
            {"look at the focus", [&](DialogView& v) { treeFocused = ::GetFocus() == v.tree(); }},
            {"press Alt with Cancel's key", [](DialogView& v) { v.PressAltWith(AccessKey(v.Text(kCmdCancel))); }}});
  EXPECT_TRUE(treeFocused);
  EXPECT_EQ(h.application->dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE}) << "Cancel ran";
  EXPECT_TRUE(h.Finished());
  EXPECT_TRUE(h.documents().templates.empty());
  ExpectNoReports();
}

// Needs no command object or host: the libraries of the three languages are opened one after the
// other as data, whatever the user's own language is. A missing string comes back empty and so
// fails as a caption without an access key.
TEST(EndToEndLanguageLibraries, EachCaptionButTheTitleHasAnAccessKeyOfItsOwn) {
  for (const wchar_t* code : {L"ENU", L"DEU", L"JPN"}) {
    const std::wstring file = BuildFolder() + L"\\kdrFileNew_" + code + L".dll";
    SCOPED_TRACE(ToUtf8(file));
    const kdr::win32::UniqueLibrary library(::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(library);
    const auto text = [&](int id) {
      wchar_t buffer[500] = {};
      const int n = ::LoadStringW(library.get(), static_cast<UINT>(id), buffer, 500);
      return std::wstring(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
    };
    std::set<wchar_t> keys;
    for (const auto& control : dialog::kDialogControls) {
      // A control whose caption text is 0 has no caption to check.
      if (control.captionText == 0) continue;
      const int id = control.captionText;
      const std::wstring caption = text(id);
      const wchar_t key = AccessKey(caption);
      EXPECT_NE(key, 0) << id << ": " << ToUtf8(caption);
      // Access keys ignore case, so the letters are compared in upper case: "&Help" and "&hide"
      // would both claim H. The insertion reports false when the key is already in the set.
      EXPECT_TRUE(keys.insert(static_cast<wchar_t>(::towupper(key))).second) << id << ": the key is taken";
      // Japanese captions carry their key as a Latin letter in brackets, for example "(&O)", since
      // the text itself offers no key to type.
      if (std::wstring(code) == L"JPN") {
        EXPECT_NE(caption.find(std::wstring(L"(&") + key + L")"), std::wstring::npos) << id << ": " << ToUtf8(caption);
      }
    }
    // The title and the root texts show an "&" as it is.
    for (const int id : {dialog::kRegistryRootText, dialog::kFormCaptionText, dialog::kPrimaryRootText}) {
      EXPECT_EQ(text(id).find(L'&'), std::wstring::npos) << id;
    }
  }
}

// ---------------------------------------------------------------------------------------
// OK makes the document and the template is remembered

struct OkCase {
  const char* name;
  std::vector<std::wstring> open;  // folders opened by their plus signs first
  std::wstring item;               // the path shown, below the primary root
  std::wstring key;                // the template path the host is given (see TemplateKey())
  // With it, an empty entry in the list of folders means the registry's root itself, which starts
  // closed and must be opened before anything below it can be clicked.
  bool sharedRoot = false;         // item and opened folders lie below the registry's root
};

void PrintTo(const OkCase& c, std::ostream* out) { *out << c.name; }

class EndToEndOk : public EndToEnd, public ::testing::WithParamInterface<OkCase> {
 protected:
  std::wstring TemplateKey() const {
    // The folders get their names at run time, so the table uses marks for two of them. "<memo>"
    // is the target of the template shortcut; "<linked>\l.kdr" loses its first 8 characters, the
    // length of "<linked>", and becomes the linked folder's path followed by "\l.kdr".
    const OkCase& c = GetParam();
    if (c.key == L"<memo>") return templates().memoTarget;
    if (c.key.rfind(L"<linked>", 0) == 0) return templates().linkedTarget + c.key.substr(8);
    return c.sharedRoot ? Shared(c.key) : Primary(c.key);
  }
};

// Three activations: the first chooses the template and presses OK, the second uses the same
// command object and is cancelled, the third belongs to a new command object and ends with Enter.
// As Cancel hands over nothing, the host must have seen the template exactly twice at the end.
TEST_P(EndToEndOk, AddGetsTheTemplatePathAndTheNextActivationsHighlightIt) {
  const OkCase& c = GetParam();
  const auto texts = LanguageTexts();
  const std::wstring root = texts.at(c.sharedRoot ? 1001 : 1008);
  Host& h = host();
  StartCommand();

  std::vector<Step> choose;
  for (const auto& folder : c.open) {
    // Captures copies of the root text and the folder, since the loop variable is gone by the time
    // the step runs.
    choose.push_back({"open " + ToUtf8(folder), [=](DialogView& v) { v.ClickPlusMinus(root + folder); }});
  }
  choose.push_back({"click " + ToUtf8(c.item), [&](DialogView& v) { v.Click(root + c.item); }});
  choose.push_back(Button("OK", kCmdOK));
  Activate(choose);
  EXPECT_EQ(h.documents().templates, std::vector<std::wstring>{TemplateKey()});
  EXPECT_EQ(AddOptions(h.documents()), std::vector<PassedOption>{kNotSupplied});
  EXPECT_EQ(world->settings.LastTemplateUsed().text, TemplateKey());

  // The next activation of the same command object.
  std::wstring highlighted;
  bool ok = false;
  Activate({{"look at the highlight",
             [&](DialogView& v) {
               highlighted = v.DropHighlight();
               ok = v.Enabled(kCmdOK);
             }},
            Button("Cancel", kCmdCancel)});
  EXPECT_EQ(highlighted, root + c.item);
  EXPECT_TRUE(ok) << "the highlighted template is the current one";

  // A new command object, as the host makes for its next File New: its new
  // dialog highlights it too, and Enter takes it.
  fileNew.Reset();
  StartCommand();
  highlighted.clear();
  // Starts with a text that no highlight has. The expected value is empty, and an empty start
  // would hide a step that did not run.
  std::wstring highlightAfterPress = L"?";
  bool okAfterPress = false;
  Activate({{"look at the highlight", [&](DialogView& v) { highlighted = v.DropHighlight(); }},
            {"press the mouse below the items", [](DialogView& v) { v.ClickTreeBelowItems(); }},
            {"the highlight went, the template stayed",
             [&](DialogView& v) {
               highlightAfterPress = v.DropHighlight();
               okAfterPress = v.Enabled(kCmdOK);
             }},
            Key("Enter", VK_RETURN)});
  EXPECT_EQ(highlighted, root + c.item);
  EXPECT_EQ(highlightAfterPress, L"");
  EXPECT_TRUE(okAfterPress);
  EXPECT_EQ(h.documents().templates, (std::vector<std::wstring>{TemplateKey(), TemplateKey()}));
  ExpectNoReports();
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndOk,
                         ::testing::Values(OkCase{"InASubfolder", {L"/Sub"}, L"/Sub/d.kdr", L"Sub\\d.kdr"},
                                           OkCase{"ByTheHostsExtension", {}, L"/Plan.drw", L"Plan.drw"},
                                           OkCase{"TemplateShortcutGivesItsTarget", {}, L"/Memo.kdr", L"<memo>"},
                                           OkCase{"BelowAFolderShortcut", {}, L"/Linked/l.kdr", L"<linked>\\l.kdr"},
                                           OkCase{"TwoFoldersDownTheRegistryFolder",
                                                  {L"", L"/Deep", L"/Deep/Deeper"},
                                                  L"/Deep/Deeper/s.kdr",
                                                  L"Deep\\Deeper\\s.kdr",
                                                  true}),
                         [](const ::testing::TestParamInfo<OkCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// Set as Default

class EndToEndSetAsDefault : public EndToEnd {};

// The copy goes to normal.kdr in the top folder of the branch the template lies in, and not beside
// the template: Shared\Deep\Deeper\s.kdr becomes Shared\normal.kdr. The script tries it from three
// levels down, twice in the primary root, and once against a read-only target that the copy cannot
// replace.
TEST_F(EndToEndSetAsDefault, CopiesToTheTopOfTheBranchAndLeavesTheDialogOpen) {
  const auto texts = LanguageTexts();
  const std::wstring primaryRoot = texts.at(1008);
  const std::wstring sharedRoot = texts.at(1001);
  Host& h = host();
  StartCommand();
  const std::wstring sharedDefault = Shared(L"normal.kdr");
  const std::wstring primaryDefault = Primary(L"normal.kdr");
  // Noted inside the dialog, right after the failing click, to show that the report came from that
  // click and not from the Cancel that follows.
  std::size_t reportsAfterFailure = 0;

  Activate({
      {"open the registry's root", [&](DialogView& v) { v.ClickPlusMinus(sharedRoot); }},
      {"open Deep", [&](DialogView& v) { v.ClickPlusMinus(sharedRoot + L"/Deep"); }},
      {"open Deeper", [&](DialogView& v) { v.ClickPlusMinus(sharedRoot + L"/Deep/Deeper"); }},
      {"click s.kdr", [&](DialogView& v) { v.Click(sharedRoot + L"/Deep/Deeper/s.kdr"); }},
      Button("Set as Default", kCmdSetAsDefault),
      {"s.kdr is the default of its branch's top folder, the dialog still up",
       [&](DialogView& v) {
         // Contents are compared, not just existence. The two checks below rule out a copy in the
         // template's own folder and one in the other root.
         EXPECT_EQ(ReadBytes(sharedDefault), ReadBytes(Shared(L"Deep\\Deeper\\s.kdr")));
         EXPECT_FALSE(FileExists(Shared(L"Deep\\Deeper\\normal.kdr")));
         EXPECT_FALSE(FileExists(primaryDefault));
         EXPECT_TRUE(v.Visible());
         EXPECT_TRUE(v.Enabled(kCmdOK));
         EXPECT_EQ(v.Selected(), sharedRoot + L"/Deep/Deeper/s.kdr");
       }},
      {"click a.kdr in the primary root", [&](DialogView& v) { v.Click(primaryRoot + L"/a.kdr"); }},
      Button("Set as Default", kCmdSetAsDefault),
      {"click B.KDR beside it", [&](DialogView& v) { v.Click(primaryRoot + L"/B.KDR"); }},
      Button("Set as Default", kCmdSetAsDefault),
      {"the second default replaced the first",
       [&](DialogView&) { EXPECT_EQ(ReadBytes(primaryDefault), ReadBytes(Primary(L"B.KDR"))); }},
      {"make the registry folder's default read-only",
       [&](DialogView&) { ::SetFileAttributesW(sharedDefault.c_str(), FILE_ATTRIBUTE_READONLY); }},
      {"open 報告書", [&](DialogView& v) { v.ClickPlusMinus(sharedRoot + L"/報告書"); }},
      {"click 議事録.kdr", [&](DialogView& v) { v.Click(sharedRoot + L"/報告書/議事録.kdr"); }},
      Button("Set as Default", kCmdSetAsDefault),
      {"the failed copy is reported and changes nothing",
       [&](DialogView& v) {
         reportsAfterFailure = Reports().size();
         // The default still holds s.kdr, so the failed copy has not emptied or half written the
         // file. The read-only mark is taken off again after the run, as it would stand in the way
         // of removing the test's folder.
         EXPECT_EQ(ReadBytes(sharedDefault), ReadBytes(Shared(L"Deep\\Deeper\\s.kdr")));
         EXPECT_TRUE(v.Visible());
         EXPECT_TRUE(v.Enabled(kCmdSetAsDefault));
       }},
      Button("Cancel", kCmdCancel),
  });
  ::SetFileAttributesW(sharedDefault.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(reportsAfterFailure, 1u) << Log();
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << Log();
  EXPECT_EQ(reports[0].location, L"kdrFileNew.FFileNew cmdSetAsDefault_Click");
  EXPECT_EQ(reports[0].number, 70) << "permission denied";
  EXPECT_TRUE(h.documents().templates.empty()) << "Set as Default makes no document";
  EXPECT_FALSE(world->settings.LastTemplateUsed().present) << "nor remembers a template";
  EXPECT_TRUE(h.Finished()) << "Cancel ended it";
}

// ---------------------------------------------------------------------------------------
// Help (the test's stand-in hhctrl.ocx records the call; run with
// WINEDLLOVERRIDES naming hhctrl.ocx=n so that Wine loads it)

class EndToEndHelp : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    // Zeroed beforehand, so that a variable that is not set reads as an empty text and leads to
    // the skip.
    wchar_t overrides[512] = {};
    ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
    if (std::wstring(overrides).find(L"hhctrl.ocx=n") == std::wstring::npos) {
      GTEST_SKIP() << "needs WINEDLLOVERRIDES with hhctrl.ocx=n (CTest sets it), so that Wine loads the stand-in";
    }
    // The record lies in this test's own temporary folder and its name travels through the
    // environment, which the library loaded into this process can read. The variable is removed in
    // TearDown() so that later tests do not write to a folder that is gone.
    record = world->temp / L"htmlhelp.log";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KDR_HTMLHELP_LOG", record.c_str()));
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"KDR_HTMLHELP_LOG", nullptr);
    EndToEnd::TearDown();
  }
  std::wstring record;  // what the stand-in help function was asked, a line a call
};

TEST_F(EndToEndHelp, CallsTheHelpFunctionWithTheDialogTheFileAndTheTopicEachTime) {
  StartCommand();
  EXPECT_EQ(HelpFileName(*fileNew.Get()), kHelpFile);

  HWND dialog = nullptr;
  std::string afterFirst;
  Activate({
      {"press Help with nothing chosen",
       [&](DialogView& v) {
         dialog = v.window();
         EXPECT_TRUE(v.ClickControl(kCmdHelp));
       }},
      {"the dialog stays",
       [&](DialogView& v) {
         // Read between the two presses, so that the first call can be checked by itself and the
         // second shown to add an equal line.
         afterFirst = ReadBytes(record);
         EXPECT_TRUE(v.Visible());
       }},
      Button("Help", kCmdHelp),
      Button("Cancel", kCmdCancel),
  });
  // One line of the record: fields parted by tabs and closed by a carriage return and line feed,
  // with the dialog's handle in decimal, the file in UTF-8 and then the two numbers passed along
  // with it.
  const std::string line =
      "W\t" + std::to_string(reinterpret_cast<std::uintptr_t>(dialog)) + "\t" + ToUtf8(kHelpFile) + "\t15\t74696\r\n";
  EXPECT_EQ(afterFirst, line);
  EXPECT_EQ(ReadBytes(record), line + line);
  wchar_t loaded[MAX_PATH] = {};
  ::GetModuleFileNameW(::GetModuleHandleW(L"hhctrl.ocx"), loaded, MAX_PATH);
  // Compared in lower case, because the loader may report the path in other letters than the test
  // builds it.
  EXPECT_EQ(LowerCase(loaded), LowerCase(ExecutableFolder() + L"\\hhctrl.ocx")) << "Wine's own was loaded";
  EXPECT_TRUE(host().documents().templates.empty());
  EXPECT_TRUE(Reports().empty()) << Log();
}

TEST_F(EndToEndHelp, AFileLongerThanTheHelpFunctionTakesIsReportedAndNotPassedOn) {
  // 300 characters: the platform's help function copies it into MAX_PATH.
  const std::wstring helpFile = L"C:\\Program Files\\Vorlane\\" + std::wstring(300 - 29, L'h') + L".chm";
  // The folder part has 25 characters and ".chm" has 4, which leaves 271 letters for the name.
  ASSERT_EQ(helpFile.size(), 300u);
  const std::wstring key = L"Software\\Vorlane\\Applications\\" + std::wstring(kKeyName) + L"\\Help\\HelpFile";
  // Written before StartCommand(), so that the component made there meets this value. The size is
  // in bytes and includes the terminator: 301 characters of 2 bytes make 602.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, helpFile.c_str(),
                              static_cast<DWORD>((helpFile.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  StartCommand();

  bool shownAfterHelp = false;
  Activate({Button("Help", kCmdHelp),
            {"the dialog stays", [&](DialogView& v) { shownAfterHelp = v.Visible(); }},
            Button("Cancel", kCmdCancel)});
  EXPECT_TRUE(shownAfterHelp);
  EXPECT_EQ(ReadBytes(record), "") << "the help function was called";
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << Log();
  EXPECT_EQ(reports[0].location, L"kdrFileNew.FFileNew cmdHelp_Click");
  EXPECT_EQ(reports[0].number, 64);
  EXPECT_EQ(reports[0].description, L"Bad file name");
}

// The help file the stand-in was handed each time, from its record.
std::vector<std::wstring> HelpFilesPassed(const std::string& record) {
  // Takes what lies between the second and third tab of each line. With "W", "123" and "C:\h.chm"
  // in front, the tabs are at 1, 5 and 14, so the file starts at 6 and has 14 - 5 - 1 = 8
  // characters. A last line without its line end is still read, after which the position is set to
  // the end and the loop stops.
  std::vector<std::wstring> files;
  std::size_t at = 0;
  while (at < record.size()) {
    const std::size_t end = record.find("\r\n", at);
    const std::string line = record.substr(at, end - at);
    const std::size_t first = line.find('\t'), second = line.find('\t', first + 1), third = line.find('\t', second + 1);
    files.push_back(FromUtf8(line.substr(second + 1, third - second - 1)));
    at = end == std::string::npos ? record.size() : end + 2;
  }
  return files;
}

// Replaces the help file in the component's settings, with the terminator counted in the size. It
// must run before the command object that is to use the value; a failing ASSERT leaves this helper
// alone.
void SetHelpFile(const std::wstring& helpFile) {
  const std::wstring key = L"Software\\Vorlane\\Applications\\" + std::wstring(kKeyName) + L"\\Help\\HelpFile";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, helpFile.c_str(),
                              static_cast<DWORD>((helpFile.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// A help file as long as the help engine cannot take (Wine's fails from
// 248 characters) reaches it in its short form, the same file.
TEST_F(EndToEndHelp, ALongFileIsPassedInItsShortFormWhateverItsLength) {
  // The lengths lie close around the two limits that matter: 247 is the last one passed on as it
  // is, and 260 is MAX_PATH, which counts the terminator. The larger ones need the long-path form
  // even to be created.
  for (const std::size_t length : {234u, 247u, 248u, 251u, 259u, 260u, 300u, 400u}) {
    SCOPED_TRACE(length);
    // Folders of 40 characters down to the length asked for, made through
    // the long-path form (beyond MAX_PATH the plain one makes none).
    std::wstring path = world->temp / (L"Help" + std::to_wstring(length));
    ::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr);
    // A further folder takes 41 characters with its separator, and 5 stay reserved for the last
    // separator and ".chm"; the strict comparison leaves at least one letter for the name. From a
    // path of 60 towards 300, five folders give 265, and the name gets 300 - 265 - 1 - 4 = 30
    // letters. The temporary folder must be short enough to leave room at 234.
    while (path.size() + 41 + 5 < length) {
      path += L"\\" + std::wstring(40, L'f');
      ::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr);
    }
    const std::wstring helpFile = path + L"\\" + std::wstring(length - path.size() - 1 - 4, L'h') + L".chm";
    kdr::win32::UniqueKernelHandle made(::CreateFileW((L"\\\\?\\" + helpFile).c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(made);
    // The file was opened without sharing, so it must be closed before the component can look at
    // it.
    made.reset();
    ASSERT_EQ(helpFile.size(), length);
    SetHelpFile(helpFile);
    ::DeleteFileW(record.c_str());
    // The record has just been deleted and a new command object is made for each length, so the
    // single line found afterwards belongs to this length.
    StartCommand();
    Activate({Button("Help", kCmdHelp), Button("Cancel", kCmdCancel)});
    fileNew.Reset();
    const auto passed = HelpFilesPassed(ReadBytes(record));
    ASSERT_EQ(passed.size(), 1u) << Log();
    EXPECT_LE(passed[0].size(), 247u);
    // At 234 and 247 the name arrives unchanged; from 248 on it must be the short form, which
    // still fits the 247 characters checked above.
    if (length <= 247) {
      EXPECT_EQ(passed[0], helpFile);
    } else {
      wchar_t shortForm[1024] = {};
      ASSERT_NE(::GetShortPathNameW((L"\\\\?\\" + helpFile).c_str(), shortForm, 1024), 0u);
      // The short form was asked for with the long-path prefix and comes back with it, while the
      // help function gets the name without; the prefix is put back for the comparison.
      EXPECT_EQ(L"\\\\?\\" + passed[0], shortForm) << "the same file";
    }
  }
  EXPECT_TRUE(Reports().empty()) << Log();
}

// A device, a pipe or a folder as the help file would hang or confuse the
// help engine: each is reported and never passed on.
TEST_F(EndToEndHelp, AFileThatIsNoRegularFileIsReportedAndNotPassedOn) {
  // A reserved device name is classically taken for the device whatever folder or extension goes
  // with it, hence nul.chm. The last entry is a folder that exists and has the name of a help
  // file, so neither the name nor existence alone can decide.
  const std::wstring cases[] = {L"\\\\.\\COM1", L"COM1", L"C:\\Help\\nul.chm", L"\\\\.\\pipe\\kdr-help",
                                world->temp.Folder(L"Help.chm")};
  for (const std::wstring& helpFile : cases) {
    SCOPED_TRACE(ToUtf8(helpFile));
    SetHelpFile(helpFile);
    StartCommand();
    Activate({Button("Help", kCmdHelp), Button("Cancel", kCmdCancel)});
    fileNew.Reset();
  }
  EXPECT_EQ(ReadBytes(record), "") << "the help function was called";
  const auto reports = Reports();
  // One report for each entry. A command object is made and dropped per case, so no case can be
  // answered from what an earlier one left.
  ASSERT_EQ(reports.size(), std::size(cases)) << Log();
  for (const auto& report : reports) {
    EXPECT_EQ(report.location, L"kdrFileNew.FFileNew cmdHelp_Click");
    EXPECT_EQ(report.number, 75);
  }
}

// Run with the help library disabled (CTest sets WINEDLLOVERRIDES so).
class EndToEndNoHelpLibrary : public EndToEnd {};

TEST_F(EndToEndNoHelpLibrary, HelpIsReportedAsAMissingFileAndTheDialogStays) {
  // A trial load tells whether the environment disables the library. If the load succeeds, the
  // handle is freed on leaving the block and the test is skipped, since the missing file it is
  // about would not occur.
  if (const kdr::win32::UniqueLibrary help(::LoadLibraryW(L"hhctrl.ocx")); help) {
    GTEST_SKIP() << "needs hhctrl.ocx disabled (CTest sets WINEDLLOVERRIDES so)";
  }
  StartCommand();
  bool shownAfterHelp = false;
  std::size_t reportsAfterHelp = 0;
  Activate({Button("Help", kCmdHelp),
            {"the dialog stays",
             [&](DialogView& v) {
               shownAfterHelp = v.Visible();
               reportsAfterHelp = Reports().size();
             }},
            Button("Cancel", kCmdCancel)});
  EXPECT_TRUE(shownAfterHelp);
  EXPECT_EQ(reportsAfterHelp, 1u);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << Log();
  EXPECT_EQ(reports[0].location, L"kdrFileNew.FFileNew cmdHelp_Click");
  EXPECT_EQ(reports[0].number, 53);
  EXPECT_EQ(reports[0].description, L"File not found");
  EXPECT_TRUE(host().Finished()) << "Cancel ended it";
}

// ---------------------------------------------------------------------------------------
// Later activations on one dialog: the folders as they are then

class EndToEndOneFolderTwice : public EndToEnd {
 protected:
  // The registry then names the primary folder in upper case. A comparison that minded letter case
  // would show the same folder as two roots.
  WorldOptions Options() const override {
    WorldOptions options;
    options.registryFolderIsPrimary = true;
    return options;
  }
};

TEST_F(EndToEndOneFolderTwice, OneRootAndTheNextActivationShowsTheSameTreeWithoutAReport) {
  const std::wstring root = LanguageTexts().at(1008);
  StartCommand();
  std::vector<std::wstring> roots;
  std::vector<std::wstring> shownAtEnd;
  Activate({
      {"look at the roots", [&](DialogView& v) { roots = v.Roots(); }},
      {"click Sub", [&](DialogView& v) { v.Click(root + L"/Sub"); }},
      {"open it with the plus key", [](DialogView& v) { v.PressKey(VK_ADD); }},
      {"note the tree", [&](DialogView& v) { shownAtEnd = v.Shown(); }},
      Button("Cancel", kCmdCancel),
  });
  EXPECT_EQ(roots, std::vector<std::wstring>{root}) << "the registry names the same folder, in other letter case";

  std::vector<std::wstring> shownAgain;
  // Nothing was remembered by the first activation, which ended with Cancel. Sub is therefore open
  // because the dialog kept it so, not because a highlighted template lies in it.
  Activate({
      {"look at the tree", [&](DialogView& v) { shownAgain = v.Shown(); }},
      {"click d.kdr, still there", [&](DialogView& v) { v.Click(root + L"/Sub/d.kdr"); }},
      Button("OK", kCmdOK),
  });
  EXPECT_EQ(shownAgain, shownAtEnd) << "filled afresh, Sub still open, none twice:" << Describe(shownAgain);
  EXPECT_EQ(host().documents().templates, std::vector<std::wstring>{Primary(L"Sub\\d.kdr")});
  ExpectNoReports();
}

class EndToEndFreshTree : public EndToEnd {};

// Four things change between two shows of the same dialog: Set as Default adds normal.kdr while
// the tree is up, two templates are added on disk, one of them in a new folder, and Deep is
// removed. The tree that is up does not change, the next one must follow, and a folder the user
// opened must still be open.
TEST_F(EndToEndFreshTree, WhatCameSinceShowsWhatWentIsGoneAndOpenFoldersStayOpen) {
  const auto texts = LanguageTexts();
  const std::wstring root = texts.at(1008);
  const std::wstring shared = texts.at(1001);
  StartCommand();
  std::vector<std::wstring> shownAtEnd;
  Activate({
      {"open Sub", [&](DialogView& v) { v.ClickPlusMinus(root + L"/Sub"); }},
      {"click d.kdr", [&](DialogView& v) { v.Click(root + L"/Sub/d.kdr"); }},
      Button("Set as Default", kCmdSetAsDefault),
      {"open the registry's root", [&](DialogView& v) { v.ClickPlusMinus(shared); }},
      {"note the tree", [&](DialogView& v) { shownAtEnd = v.Shown(); }},
      Button("Cancel", kCmdCancel),
  });
  ASSERT_TRUE(FileExists(Primary(L"normal.kdr")));
  const auto has = [](const std::vector<std::wstring>& shown, const std::wstring& path) {
    return std::find(shown.begin(), shown.end(), path) != shown.end();
  };
  ASSERT_TRUE(has(shownAtEnd, shared + L"/Deep")) << Describe(shownAtEnd);
  // The copy made by Set as Default is on disk already but not in the tree, which is filled when
  // the dialog is activated.
  ASSERT_FALSE(has(shownAtEnd, root + L"/normal.kdr"));

  // Between the activations: a template in the open folder and a folder in the
  // other root come, a folder goes.
  world->temp.File(L"Templates\\Sub\\e.kdr", "KDR e");
  world->temp.File(L"Shared\\New\\n.kdr", "KDR n");
  winsupport::RemoveTree(Shared(L"Deep"));
  std::vector<std::wstring> shownAgain;
  Activate({{"look at the tree", [&](DialogView& v) { shownAgain = v.Shown(); }}, Button("Cancel", kCmdCancel)});
  SCOPED_TRACE("shown again:" + Describe(shownAgain));
  for (const auto& path : {root + L"/normal.kdr", root + L"/Sub/e.kdr", shared + L"/New"}) {
    EXPECT_TRUE(has(shownAgain, path)) << ToUtf8(path);
  }
  for (const auto& path : shownAtEnd) {
    // Searching backwards from position 0 can match only there, which makes this a test for a
    // beginning. It covers Deep itself and whatever was shown below it; the rest of the earlier
    // tree must still be there.
    if (path.rfind(shared + L"/Deep", 0) == 0) {
      EXPECT_FALSE(has(shownAgain, path)) << ToUtf8(path);
    } else {
      EXPECT_TRUE(has(shownAgain, path)) << ToUtf8(path);
    }
  }

  // The registry's folder itself goes: its root with it.
  winsupport::RemoveTree(templates().shared);
  std::vector<std::wstring> roots;
  Activate({{"look at the roots", [&](DialogView& v) { roots = v.Roots(); }}, Button("Cancel", kCmdCancel)});
  EXPECT_EQ(roots, std::vector<std::wstring>{root});
  ExpectNoReports();
}

// ---------------------------------------------------------------------------------------
// A dialog closed by the user and reached again

// A shortcut in the first root that leads to the second root, or to a
// folder above it, is met again: the second root keeps its place.
class EndToEndRootShortcut : public EndToEnd {};

TEST_F(EndToEndRootShortcut, ToTheSecondRootOrAboveItIsMetAgainAndTheSecondRootShowsAsItself) {
  // The first shortcut leads straight to the second root, the other to the temporary folder that
  // holds both roots. Following either would bring the walk to the registry's folder from inside
  // the primary one.
  MakeShortcut(Primary(L"Aaa To Shared.lnk"), templates().shared);
  MakeShortcut(Primary(L"Aab Above.lnk"), world->temp.path());
  StartCommand();
  const std::wstring primaryRoot = LanguageTexts().at(1008), registryRoot = LanguageTexts().at(1001);
  std::vector<std::wstring> roots, shown;
  Activate({{"open both roots",
             [&](DialogView& v) {
               roots = v.Roots();
               v.ClickPlusMinus(registryRoot);
             }},
            {"look at the tree", [&](DialogView& v) { shown = v.Shown(); }},
            Button("Cancel", kCmdCancel)});
  EXPECT_EQ(roots, (std::vector<std::wstring>{primaryRoot, registryRoot}));
  EXPECT_NE(std::find(shown.begin(), shown.end(), registryRoot + L"/Deep"), shown.end()) << Describe(shown);
  for (const wchar_t* shortcut : {L"/Aaa To Shared", L"/Aab Above"}) {
    EXPECT_EQ(std::find(shown.begin(), shown.end(), primaryRoot + shortcut), shown.end()) << Describe(shown);
  }
  const auto reports = Reports();
  // One report for each shortcut, which is why this test does not call ExpectNoReports(). The
  // shortcuts themselves must not appear, and the registry's folder stays a root with its own
  // children.
  ASSERT_EQ(reports.size(), 2u) << Log();
  for (const auto& report : reports) {
    EXPECT_EQ(report.location, L"kdrFileNew.FFileNew PopulateTreeViewWithLink");
    EXPECT_EQ(report.number, 35602);
  }
}

class EndToEndClosedDialog : public EndToEnd {};

TEST_F(EndToEndClosedDialog, IsGoneUntilReachedAgainAndThenBuiltAfresh) {
  const auto texts = LanguageTexts();
  const std::wstring root = texts.at(1008);
  Host& h = host();
  StartCommand();
  // The reference keeps the first control alive to the end of the test. Without it the new control
  // could be given the same address, and the comparison of the two pointers would prove nothing.
  const ComPtr<IzuCommandDriver> firstControl(h.driver());
  Activate({
      {"click Sub", [&](DialogView& v) { v.Click(root + L"/Sub"); }},
      Key("Right", VK_RIGHT),
      {"close the window as its close box does",
       [](DialogView& v) {
         // The handle is noted first and the message is sent, not posted, so the next line runs
         // when the close has been dealt with completely and can ask whether the window still
         // exists.
         const HWND dialog = v.window();
         ::SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
         EXPECT_FALSE(::IsWindow(dialog)) << "destroyed before the close returns";
       }},
  });
  EXPECT_EQ(h.application->dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_TRUE(h.Finished());
  EXPECT_EQ(FindDialog(true), nullptr);

  // The closed dialog's control shows nothing any more.
  EXPECT_EQ(RaiseExpectingNoDialog([&] { return h.driver()->RaiseActivate(); }), S_OK);

  // Reached again: built afresh, with a control of its own, its design
  // captions and an empty tree until it is activated.
  ASSERT_EQ(CommandInitialize(*fileNew.Get(), h.command.Get()), S_OK);
  ASSERT_NE(h.driver(), nullptr);
  EXPECT_NE(h.driver(), firstControl.Get()) << "a new command control";
  const HWND dialog = FindDialog(false);
  ASSERT_NE(dialog, nullptr);
  const DialogView view(dialog);
  EXPECT_FALSE(view.Visible());
  EXPECT_EQ(view.Captions(), kDesignCaptions);
  EXPECT_EQ(view.Roots(), std::vector<std::wstring>{});
  EXPECT_EQ(view.FontFace(kCmdOK), GuiFontFace()) << "its load ran again";

  std::vector<std::wstring> captions;
  std::vector<std::wstring> shown;
  Activate({{"look at the new dialog",
             [&](DialogView& v) {
               captions = v.Captions();
               shown = v.Shown();
             }},
            Button("Cancel", kCmdCancel)});
  EXPECT_EQ(captions, (std::vector<std::wstring>{texts.at(1002), texts.at(1003), texts.at(1004), texts.at(1005),
                                                 texts.at(1006), texts.at(1007)}));
  // The expected tree is that of a first opening, with Sub closed again although it was opened in
  // the dialog before. What was open belongs to the window and went with it.
  EXPECT_EQ(shown, TreeAtFirstOpen(root, texts.at(1001))) << "filled afresh:" << Describe(shown);
  EXPECT_TRUE(h.documents().templates.empty());
  EXPECT_TRUE(Reports().empty()) << Log();
}

// ---------------------------------------------------------------------------------------
// A missing language library

class EndToEndNoLanguageLibrary : public EndToEnd {
 protected:
  WorldOptions Options() const override {
    WorldOptions options;
    options.languageLibraries = false;
    return options;
  }
};

TEST_F(EndToEndNoLanguageLibrary, OneReportEmptyTextsAndTheDialogStillWorks) {
  Host& h = host();
  StartCommand();
  // Asked with the full path, so the component from the build folder, which does have its language
  // libraries, would not pass for the copy.
  EXPECT_NE(::GetModuleHandleW(world->componentPath.c_str()), nullptr) << "the component runs from its own folder";
  EXPECT_TRUE(Reports().empty()) << Log();
  // No report has been made up to here, and exactly one follows, so the language library is looked
  // for when Initialize is raised and not when the object is made or attached.
  ASSERT_EQ(h.driver()->RaiseInitialize(), S_OK);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << Log();
  EXPECT_EQ(reports[0].location, kLoadFailureLocation);
  EXPECT_EQ(reports[0].number, 0);
  EXPECT_EQ(reports[0].source, L"");
  EXPECT_EQ(reports[0].description, L"");
  EXPECT_EQ(reports[0].helpFile, L"");
  EXPECT_EQ(reports[0].helpContext, 0);
  EXPECT_EQ(reports[0].style, 48);
  EXPECT_EQ(reports[0].reserved, 0);
  EXPECT_EQ(reports[0].modal, L"False");

  std::vector<std::wstring> captions;
  std::vector<std::wstring> roots;
  Activate({{"look at the dialog",
             [&](DialogView& v) {
               captions = v.Captions();
               roots = v.Roots();
             }},
            {"click a.kdr under the first root", [](DialogView& v) { v.Click(L"/a.kdr"); }},
            Button("OK", kCmdOK)});
  // Six empty texts, the title and five controls: the design captions were replaced even though
  // there was nothing to replace them with.
  EXPECT_EQ(captions, std::vector<std::wstring>(6, L""));
  EXPECT_EQ(roots, (std::vector<std::wstring>{L"", L""})) << "both roots, without texts";
  EXPECT_EQ(h.documents().templates, std::vector<std::wstring>{Primary(L"a.kdr")});
  EXPECT_TRUE(h.Finished());
  EXPECT_EQ(Reports().size(), 1u) << Log();
}

// ---------------------------------------------------------------------------------------
// Templates with Japanese names

class EndToEndJapaneseNames : public EndToEnd {};

// The names have to survive four places: the text of the tree, the argument of Add, the registry
// value, and the comparison that turns the stored path back into a highlighted item. Both roots
// and both OK and the double click are used.
TEST_F(EndToEndJapaneseNames, ReachTheHostAndTheRegistryWhole) {
  const auto texts = LanguageTexts();
  const std::wstring primaryRoot = texts.at(1008);
  const std::wstring sharedRoot = texts.at(1001);
  Host& h = host();
  StartCommand();

  Activate({{"click 図面.kdr", [&](DialogView& v) { v.Click(primaryRoot + L"/図面.kdr"); }}, Button("OK", kCmdOK)});
  const std::wstring drawing = Primary(L"図面.kdr");
  EXPECT_EQ(h.documents().templates, std::vector<std::wstring>{drawing});
  EXPECT_EQ(world->settings.LastTemplateUsed().text, drawing);

  std::wstring highlighted;
  Activate(
      {{"look at the highlight", [&](DialogView& v) { highlighted = v.DropHighlight(); }},
       {"open the registry's root", [&](DialogView& v) { v.ClickPlusMinus(sharedRoot); }},
       {"click 報告書", [&](DialogView& v) { v.Click(sharedRoot + L"/報告書"); }},
       Key("Right", VK_RIGHT),
       {"click 議事録.kdr", [&](DialogView& v) { v.Click(sharedRoot + L"/報告書/議事録.kdr"); }},
       {"press again: a double click", [&](DialogView& v) { v.SecondClick(sharedRoot + L"/報告書/議事録.kdr"); }}});
  EXPECT_EQ(highlighted, primaryRoot + L"/図面.kdr");
  const std::wstring minutes = Shared(L"報告書\\議事録.kdr");
  EXPECT_EQ(h.documents().templates, (std::vector<std::wstring>{drawing, minutes}));
  EXPECT_EQ(world->settings.LastTemplateUsed().text, minutes);
  ExpectNoReports();
}

// ---------------------------------------------------------------------------------------
// Above 96 DPI: the pictures drawn at the scaled size, the tree's rows after them
// (run in a process of their own, whose screen is at 144 DPI: EndToEndAt144Dpi)

class EndToEndHighDpi : public EndToEnd {
 protected:
  void SetUp() override {
    // Leaves before the base has built a world, so in an ordinary process this costs nothing;
    // TearDown() copes with the missing world.
    if (ScreenDpi() != 144) GTEST_SKIP() << "runs in a process at 144 DPI, which EndToEndAt144Dpi starts";
    TellDpiTaken();
    EndToEnd::SetUp();
  }
};

TEST_F(EndToEndHighDpi, ThePicturesAreDrawnAtTheScaledSizeAndTheTreesRowsFollow) {
  // The colour that the see-through parts are drawn on. The expected pictures are drawn on the
  // same one, so a wrong mask shows as a difference.
  constexpr std::uint32_t kMagenta = 0xFF00FF;
  StartCommand();
  int cx = 0, cy = 0, bits = 0, itemHeight = 0, indent = 0, rowHeight = 0;
  std::vector<std::vector<std::uint32_t>> pictures;
  Activate({{"look at the tree",
             [&](DialogView& v) {
               const auto images =
                   reinterpret_cast<HIMAGELIST>(::SendMessageW(v.tree(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
               ::ImageList_GetIconSize(images, &cx, &cy);
               IMAGEINFO info{};
               BITMAP bitmap{};
               // If the list has no first image, the bitmap stays zeroed and the check for 4 bits
               // per pixel fails. Four bits give 2 to the power of 4, that is 16, colours.
               if (::ImageList_GetImageInfo(images, 0, &info)) ::GetObjectW(info.hbmImage, sizeof bitmap, &bitmap);
               bits = bitmap.bmBitsPixel;
               pictures = winsupport::DrawnPictures(images, kMagenta);
               itemHeight = static_cast<int>(::SendMessageW(v.tree(), TVM_GETITEMHEIGHT, 0, 0));
               indent = static_cast<int>(::SendMessageW(v.tree(), TVM_GETINDENT, 0, 0));
               // From the top of the first row to the top of the next.
               const auto top = [&](HTREEITEM item) {
                 // The rectangle serves both ways: it carries the item's handle in and the
                 // position out. Copying the bytes avoids writing a handle through a pointer of
                 // another type. FALSE asks for the whole row and not just its text.
                 RECT row{};
                 std::memcpy(&row, &item, sizeof item);  // the message takes the item in the rectangle
                 ::SendMessageW(v.tree(), TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row));
                 return static_cast<int>(row.top);
               };
               const auto first = reinterpret_cast<HTREEITEM>(::SendMessageW(v.tree(), TVM_GETNEXTITEM, TVGN_ROOT, 0));
               const auto next = reinterpret_cast<HTREEITEM>(
                   ::SendMessageW(v.tree(), TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(first)));
               // Measured between two neighbouring rows, as the height the control reports need
               // not be the one it lays its rows out with; the two are compared below.
               rowHeight = top(next) - top(first);
             }},
            Button("Cancel", kCmdCancel)});
  // At 144 DPI sizes grow by 144 / 96 = 1.5, so 24 pixels correspond to 16 at 96 DPI.
  EXPECT_EQ(cx, 24);
  EXPECT_EQ(cy, 24);
  EXPECT_EQ(bits, 4) << "16 colours";
  ASSERT_EQ(pictures.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The pictures in the list count from 0, while TreePicture() numbers them from 1.
    EXPECT_EQ(pictures[i], winsupport::AsDrawn(dialog::TreePicture(static_cast<std::int16_t>(i + 1), 24), kMagenta))
        << "picture " << i + 1 << ", drawn at 24 pixels";
  }
  EXPECT_GE(itemHeight, 24);
  EXPECT_EQ(rowHeight, itemHeight);
  EXPECT_GE(indent, 24) << "the plus and minus signs grow with the rows";
  ExpectNoReports();
}

TEST(EndToEndAt144Dpi, TheHighDpiTestsPassInAProcessAt144Dpi) {
  const ChildRun run = RunAtDpi(144, L"EndToEndHighDpi.*");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // An exit code of 0 alone proves little, since a run whose test was skipped, or whose filter
  // matched nothing, also ends with it. The number of passed tests is part of the text searched
  // for, so a second test in EndToEndHighDpi means changing it here.
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << "the process was not at 144 DPI:\n" << run.output;
}

// ---------------------------------------------------------------------------------------
// A host that lets go of the command object from inside one of its own members

struct LetGoCase {
  const char* name;
  // Puts `release` (the host's last reference going) inside a member of the
  // host's objects; the steps of the activation follow.
  std::function<void(Host&, const std::function<void()>& release)> arrange;
  // Built from the running test's host, because one of the cases needs the command control for its
  // step.
  std::function<std::vector<Step>(Host&)> steps;
  bool documentMade;  // OK ran to its end: the follow-up and both flags too
  bool dismissed;
};

void PrintTo(const LetGoCase& c, std::ostream* out) { *out << c.name; }

class EndToEndLetGo : public EndToEnd, public ::testing::WithParamInterface<LetGoCase> {};

// The last outside reference is dropped in the middle of a call that the component itself is
// making. The object must keep itself alive until that call and the ones around it have returned:
// the window still exists right after the release, the rest of the work is done, and the dialog is
// gone when Activate() returns.
TEST_P(EndToEndLetGo, TheObjectGoesOnlyOnceItsCallsHaveReturned) {
  const LetGoCase& c = GetParam();
  Host& h = host();
  StartCommand();
  ASSERT_EQ(h.driver()->RaiseInitialize(), S_OK);
  bool released = false;
  bool windowAfterRelease = false;
  HWND dialog = FindDialog(false);
  c.arrange(h, [&] {
    // A host member may be called several times in one activation. The first call releases; later
    // ones must not overwrite what was seen then.
    if (released) return;
    released = true;
    fileNew.Reset();  // the host's only reference
    windowAfterRelease = ::IsWindow(dialog) != FALSE;
  });

  // The activation holds the command control by a reference of its own, so the event can finish
  // being raised after the command object has been let go.
  Activate(c.steps(h));

  EXPECT_TRUE(released);
  EXPECT_TRUE(windowAfterRelease) << "the dialog went while its call was under way";
  EXPECT_FALSE(::IsWindow(dialog)) << "the dialog is unloaded once the last call returned";
  EXPECT_EQ(h.documents().templates.size(), c.documentMade ? 1u : 0u);
  EXPECT_EQ(h.followUp().followUps, c.documentMade ? 1 : 0);
  EXPECT_EQ(h.application->dialogDismissedPuts,
            c.dismissed ? std::vector<VARIANT_BOOL>{VARIANT_TRUE} : std::vector<VARIANT_BOOL>{});
  EXPECT_EQ(h.Finished(), c.dismissed) << "the call went on after the release";
  EXPECT_TRUE(Reports().empty()) << Log();
}

// The cases put the release into five members of the host that different calls reach: Add and
// FollowUp under OK, DialogDismissed under Cancel, hwnd under Deactivate, and the template path at
// the start of Activate. In the last one the dialog must still open after the release and be
// cancelled by the user.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndLetGo,
    ::testing::Values(
        LetGoCase{"DocumentsAddDuringOk", [](Host& h, const auto& release) { h.documents().onAdd = release; },
                  [](Host&) { return Then(Choose(L"a.kdr"), {Button("OK", kCmdOK)}); }, true, true},
        LetGoCase{"FollowUpDuringOk", [](Host& h, const auto& release) { h.followUp().inside[L"FollowUp"] = release; },
                  [](Host&) { return Then(Choose(L"a.kdr"), {Button("OK", kCmdOK)}); }, true, true},
        LetGoCase{"DialogDismissedDuringCancel",
                  [](Host& h, const auto& release) { h.application->inside[L"DialogDismissed"] = release; },
                  [](Host&) { return std::vector<Step>{Button("Cancel", kCmdCancel)}; }, false, true},
        LetGoCase{"HostWindowDuringDeactivate",
                  [](Host& h, const auto& release) { h.application->inside[L"hwnd"] = release; },
                  [](Host& h) {
                    return std::vector<Step>{{"the host deactivates",
                                              [&h](DialogView&) { EXPECT_EQ(h.driver()->RaiseDeactivate(), S_OK); }}};
                  },
                  false, false},
        LetGoCase{"TemplatePathDuringActivate",
                  [](Host& h, const auto& release) { h.application->inside[L"PrimaryTemplatePath"] = release; },
                  [](Host&) { return std::vector<Step>{Button("Cancel", kCmdCancel)}; }, false, true}),
    [](const ::testing::TestParamInfo<LetGoCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// Shortcuts that would take the host down inside the platform's parser

class EndToEndHostileShortcuts : public EndToEnd {};

// Two malformed shortcuts lie among the templates, one named like a template and one like a
// folder. Each must give one report, still appear under its name without .lnk, and leave the other
// templates usable, which the OK on a.kdr shows.
TEST_F(EndToEndHostileShortcuts, AreReportedAsUnresolvedAndTheCommandGoesOn) {
  const std::wstring root = LanguageTexts().at(1008);
  // A template shortcut and one in the folder walk's place, through the
  // walker and then the component's resolution.
  const auto hostile = HostileShortcuts();
  const LinkBytes& relative = hostile.at(0).bytes;  // the relative path of 600 characters
  const LinkBytes& advertised = hostile.back().bytes;
  world->temp.File(L"Templates\\Evil.kdr.lnk", std::string(relative.begin(), relative.end()));
  world->temp.File(L"Templates\\Evil Folder.lnk", std::string(advertised.begin(), advertised.end()));
  StartCommand();

  std::vector<std::wstring> shown;
  Activate({{"look at the tree", [&](DialogView& v) { shown = v.Shown(); }},
            {"click a.kdr", [&](DialogView& v) { v.Click(root + L"/a.kdr"); }},
            Button("OK", kCmdOK)});
  for (const wchar_t* text : {L"/Evil.kdr", L"/Evil Folder"}) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), root + text), shown.end())
        << "an unresolved template shortcut:" << Describe(shown);
  }
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u) << Log();
  for (const auto& report : reports) {
    EXPECT_EQ(report.location, L"kdrFileNew.FFileNew ResolveLink");
    EXPECT_EQ(report.number, 321);
    EXPECT_EQ(report.description, L"Invalid file format");
  }
  EXPECT_EQ(host().documents().templates, std::vector<std::wstring>{Primary(L"a.kdr")});
  EXPECT_TRUE(host().Finished());
}

// A template shortcut that does not resolve still shows; OK on it reports
// and hands the host nothing, and the dialog stays for another choice.
TEST_F(EndToEndHostileShortcuts, OkOnAnUnresolvedOneReportsAndTheDialogStays) {
  world->temp.File(L"Templates\\Fake.kdr.lnk", "this is no shortcut");
  StartCommand();
  const std::wstring root = LanguageTexts().at(1008);
  bool stayed = false;
  Activate({{"click Fake.kdr", [&](DialogView& v) { v.Click(root + L"/Fake.kdr"); }},
            Button("OK", kCmdOK),
            {"the dialog stays", [&](DialogView& v) { stayed = v.Visible(); }},
            Button("Cancel", kCmdCancel)});
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(host().documents().templates.empty());
  const auto reports = Reports();
  // The first report comes from filling the tree, where resolving is tried once, and the second
  // from OK, which has no path to give the host. The dialog is still open after that, so it takes
  // the Cancel to end the activation.
  ASSERT_EQ(reports.size(), 2u) << Log();
  EXPECT_EQ(reports[0].location, L"kdrFileNew.FFileNew ResolveLink");
  EXPECT_EQ(reports[1].location, L"kdrFileNew.FFileNew cmdOK_Click");
  EXPECT_EQ(reports[1].number, 91);
}

// Every shortcut swapped by rename, over and over, between a real one and
// a hostile one while the dialog walks: what the parser reads must be what
// was checked, whatever the file holds by then.
TEST_F(EndToEndHostileShortcuts, SwappedWhileTheDialogWalksNoneReachesTheParserUnchecked) {
  constexpr int kSlots = 200;
  const std::wstring folder = world->temp.Folder(L"Templates\\Swapped");
  // Beside the Templates folder, so the walk does not meet the half-written files, and in the same
  // temporary folder, so that moving a file into place is a rename and not a copy.
  const std::wstring spares = world->temp.Folder(L"Spares");
  MakeShortcut(spares + L"\\real.lnk", Primary(L"a.kdr"));
  const std::string real = ReadBytes(spares + L"\\real.lnk");
  std::vector<std::string> hostile;
  for (const auto& h : HostileShortcuts()) hostile.emplace_back(h.bytes.begin(), h.bytes.end());
  // Odd numbers are named like template shortcuts and even ones like folder shortcuts: T1.kdr.lnk,
  // T2.lnk. Both ways through the walk are thereby exercised.
  auto slot = [&](int i) { return folder + L"\\T" + std::to_wstring(i) + (i % 2 ? L".kdr.lnk" : L".lnk"); };
  for (int i = 0; i < kSlots; ++i) world->temp.File(L"Templates\\Swapped\\" + slot(i).substr(folder.size() + 1), real);

  // Several swappers, so that a file changes often within the moment
  // between a check and a parse.
  constexpr int kSwappers = 4;
  std::atomic<bool> stop{false};
  // Each thread starts at its own number and goes on in steps of 4, so thread 1 has the slots 1,
  // 5, 9 and so on. No two threads share a slot or the spare file named after it, and the atomic
  // flag is all they have in common.
  auto swap = [&](int first) {
    for (std::size_t round = 0; !stop; ++round) {
      for (int i = first; i < kSlots && !stop; i += kSwappers) {
        const std::wstring spare = spares + L"\\" + std::to_wstring(i);
        // A slot alternates between the two sorts from round to round. Slot 1 gets the malformed
        // shortcut 1 in round 0, the real one in round 1 and the malformed shortcut 2 in round 2,
        // the numbers wrapping at the end of the list.
        const std::string& bytes = (round + i) % 2 ? hostile[(round / 2 + i) % hostile.size()] : real;
        kdr::win32::UniqueKernelHandle out(::CreateFileW(spare.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out) continue;
        DWORD written = 0;
        ::WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        // Closed before the rename, as the file is open without sharing and could not be moved. If
        // the rename fails because the slot is being read, the slot keeps its contents and the
        // spare is written anew in the next round.
        out.reset();
        ::MoveFileExW(spare.c_str(), slot(i).c_str(), MOVEFILE_REPLACE_EXISTING);
      }
    }
  };
  std::vector<std::thread> swappers;
  for (int first = 0; first < kSwappers; ++first) swappers.emplace_back(swap, first);
  StartCommand();
  const std::wstring root = LanguageTexts().at(1008);
  constexpr int kActivations = 5;
  // Each activation fills the tree afresh and so reads the swapped folder once more, with the
  // threads at work throughout.
  for (int activation = 0; activation < kActivations; ++activation) {
    Activate({{"click a.kdr", [&](DialogView& v) { v.Click(root + L"/a.kdr"); }}, Button("OK", kCmdOK)});
  }
  // The threads are stopped and joined before the results are read, and before the test's folder
  // is removed under them.
  stop = true;
  for (std::thread& swapper : swappers) swapper.join();

  EXPECT_EQ(host().documents().templates, std::vector<std::wstring>(kActivations, Primary(L"a.kdr")));
  // Each swapped file was refused as the reader saw it, or resolved: no
  // failure of the parser's own, which only unchecked bytes give.
  std::set<std::pair<std::wstring, std::int32_t>> kinds;
  // There may be a great many reports, and how many depends on timing. Reduced to their distinct
  // pairs of location and number, they can be compared with the one pair that is expected.
  for (const auto& report : Reports()) kinds.insert({report.location, report.number});
  kinds.erase({L"kdrFileNew.FFileNew ResolveLink", 321});
  EXPECT_TRUE(kinds.empty()) << Log();
}

// ---------------------------------------------------------------------------------------
// A host platform of another maker: a command control and a walker under the
// contract's programmatic ids with class ids and event interfaces of their
// own, that work only once sited and initialised, and host objects that
// answer IDispatch alone. The component relies on nothing the stand-ins
// alone carry.

struct ForeignWorld {
  // Registers the component without the usual controls (kNone), because the two doubles below take
  // over their programmatic ids. The handle goes to this host as the 32-bit number it will answer
  // with.
  ForeignWorld()
      : library(temp),
        servers(BuildFolder() + L"\\kdrFileNew412.dll", RegisteredServers::Controls::kNone),
        settings(kKeyName, library.shared, kHelpFile, kExtension),
        host(static_cast<LONG>(reinterpret_cast<std::intptr_t>(window.get())), kKeyName, library.primary) {}

  win32::ComApartment apartment;
  TempFolder temp;
  TemplateLibrary library;
  RegisteredServers servers;
  MachineSettings settings;
  ErrorLog log;
  HostWindow window;
  // The class id is the double's own; the programmatic id is the one that the component asks for.
  // A component that created its control by a fixed class id would not get this one.
  win32::RegisteredDouble<win32::ForeignCommandControl> controls{CLSID_ForeignCommand, L"TXQComndLib.zuCommand"};
  win32::RegisteredDouble<win32::ForeignWalkDouble> walkers{CLSID_ForeignWalk, L"kdrDirWalk412.DirWalk"};
  win32::ForeignHost host;
};

// Not derived from EndToEnd, whose world would register the other controls. The world is made with
// the fixture itself, and the command object is again let go before it.
class EndToEndForeignPlatform : public ::testing::Test {
 protected:
  void TearDown() override {
    fileNew.Reset();
    world.reset();
  }
  std::unique_ptr<ForeignWorld> world = std::make_unique<ForeignWorld>();
  ComPtr<_CFileNew> fileNew;
};

TEST_F(EndToEndForeignPlatform, TheWholeRoadRunsWithoutAReport) {
  using Control = win32::ForeignCommandControl;
  const auto texts = LanguageTexts();
  const std::wstring root = texts.at(1008);
  auto& host = world->host;
  const std::wstring primary = world->library.primary;

  fileNew = CreateFileNew();
  ASSERT_TRUE(fileNew);
  ASSERT_EQ(CommandInitialize(*fileNew.Get(), host.command.Get()), S_OK);
  Control* control = world->controls.Last();
  ASSERT_NE(control, nullptr) << "the command control is made by its programmatic id";
  // The order matters to a control of this kind: its state is initialised first, then it is given
  // its site, and it counts as ready after both.
  EXPECT_EQ(control->calls, (std::vector<std::wstring>{L"InitNew", L"SetClientSite"}));
  EXPECT_TRUE(control->Ready());
  EXPECT_EQ(control->command.Get(), static_cast<IDispatch*>(host.command.Get()));
  const HWND dialog = FindDialog(false);
  ASSERT_NE(dialog, nullptr);
  DialogView view(dialog);
  EXPECT_EQ(control->fontName, view.FontFace(0)) << "the site's font is the dialog's";

  ASSERT_EQ(control->RaiseOne(Control::kInitialize), S_OK);
  EXPECT_EQ(view.Text(kCmdOK), texts.at(1004));
  // Counted after Initialize, when the dialog already holds the application. The count must
  // therefore fall at Terminate, whereas the other road test counts before and expects to get back
  // to the same number.
  const ULONG applicationCounts = host.application->References();

  // The counterpart of EndToEnd::Activate() for this control, which raises its events by their ids
  // and not through the driver interface.
  auto activate = [&](std::vector<Step> steps) {
    return RunInsideDialog([&] { return control->RaiseOne(Control::kActivate); }, std::move(steps),
                           [&] { control->RaiseOne(Control::kDeactivate); });
  };
  std::vector<std::wstring> shown;
  const auto first = activate({{"look at the tree", [&](DialogView& v) { shown = v.Shown(); }},
                               {"click a.kdr", [&](DialogView& v) { v.Click(root + L"/a.kdr"); }},
                               {"press OK", [](DialogView& v) { EXPECT_TRUE(v.ClickControl(kCmdOK)); }}});
  EXPECT_EQ(first.raised, S_OK);
  EXPECT_EQ(first.stepsRun, 3u);
  EXPECT_EQ(shown, TreeAtFirstOpen(root, texts.at(1001))) << Describe(shown);
  EXPECT_EQ(host.templates, std::vector<std::wstring>{primary + L"\\a.kdr"});
  ASSERT_EQ(host.options.size(), 1u);
  EXPECT_EQ(host.options[0]->vt, VT_ERROR);
  EXPECT_EQ(host.options[0]->scode, DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(host.followUps, 1);
  EXPECT_EQ(host.dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(control->finishedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});

  const auto second = activate({{"press Cancel", [](DialogView& v) { EXPECT_TRUE(v.ClickControl(kCmdCancel)); }}});
  EXPECT_EQ(second.raised, S_OK);
  EXPECT_EQ(second.stepsRun, 1u);
  EXPECT_EQ(host.templates.size(), 1u);
  EXPECT_EQ(host.dialogDismissedPuts, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_TRUE}));
  EXPECT_EQ(control->finishedPuts, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_TRUE}));

  ASSERT_EQ(control->RaiseOne(Control::kTerminate), S_OK);
  EXPECT_LT(host.application->References(), applicationCounts) << "Terminate releases the application";

  win32::ForeignWalkDouble* walker = world->walkers.Last();
  ASSERT_NE(walker, nullptr);
  // Without this check a walker that was made but not used would pass, as the loop behind it would
  // have no results to look at.
  EXPECT_FALSE(walker->reported.empty());
  for (const HRESULT answer : walker->results) EXPECT_EQ(answer, S_OK);
  EXPECT_TRUE(host.command->interfacesAsked.empty()) << "nothing but IDispatch is asked of the command";

  fileNew.Reset();
  EXPECT_FALSE(::IsWindow(dialog));
  using win32::Containment;
  // Both are seen as their common base, which gives the list one type and lets one set of checks
  // serve the control and the walker.
  for (const Containment* piece : {static_cast<const Containment*>(control), static_cast<const Containment*>(walker)}) {
    // Protects the next line, where size() - 2 on a shorter list would wrap round to a huge index.
    // The last two calls must be the close and then the removal of the site, in that order.
    ASSERT_GE(piece->calls.size(), 2u);
    EXPECT_EQ(piece->calls[piece->calls.size() - 2], L"Close");
    EXPECT_EQ(piece->calls.back(), L"SetClientSite(none)");
  }
  // No event connection is left open, so neither double can call into a dialog that has been
  // unloaded.
  EXPECT_EQ(control->events.Connections(), 0u);
  EXPECT_EQ(walker->events.Connections(), 0u);
  EXPECT_TRUE(world->log.Locations().empty()) << world->log.Describe();
}

}  // namespace
}  // namespace kdr::test::e2e

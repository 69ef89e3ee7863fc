// Fakes of the host pieces: application, documents, follow-up, command
// object, command control, walker, error reporter, provider and the platform
// that creates them. Each records into a shared EventLog and has switches to
// fail its members.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/EventLog.h"
#include "fakes/FailSwitches.h"
#include "fakes/ScriptedWalker.h"
#include "host/HostPorts.h"

namespace kdr::test {

// Plays the host around the component under test. FakeHostPlatform is the root: it returns its one
// shared reporter and provider, a locator from a test's function, a new ScriptedWalker per call,
// and for each command control a handle, while the control itself stays with the platform. A test
// raises events through that control, which forwards them to its sink until the handle is
// destroyed. Fakes built on HostSwitches call Check, which runs a test's action and may throw;
// where a member here also logs, the entry comes first. The EventLog is held by reference and must
// outlive the fakes.
inline constexpr std::int32_t kHostFailure = 1001;  // the number the host's failures carry

// The members each host fake can fail, and their texts.
enum class FollowUpMember { FollowUp };
enum class DocumentsMember { Add };
// The values index the kNames table in NameOf, so a member added or moved here needs the same
// change there: Hwnd is value 5 and takes the sixth text, "hwnd".
enum class ApplicationMember {
  DialogDismissed,
  ApplicationKeyName,
  PrimaryTemplatePath,
  Documents,
  FollowUpObject,
  Hwnd
};
enum class CommandMember { QORApplication };
enum class ControlMember { SetCommand, Command, Finished };
enum class ProviderMember { CurrentApplication };
enum class PlatformMember {
  CreateErrorReporter,
  CreateApplicationProvider,
  CreateResourceLibraryLocator,
  CreateCommandControl,
  CreateDirWalker
};
// The fakes for these last three enums are the dialog's, which share HostSwitches and so throw the
// host's number too.
enum class DialogFactoryMember { CreateDialogWindow };
enum class FileSystemMember { FolderExists, CopyFile };
enum class DesktopMember { SetWindowPos, HtmlHelp, ShowWaitCursor, RestoreCursor, Now };

constexpr std::string_view NameOf(FollowUpMember) { return "FollowUp"; }
constexpr std::string_view NameOf(DocumentsMember) { return "Add"; }
constexpr std::string_view NameOf(ApplicationMember member) {
  constexpr std::string_view kNames[] = {"DialogDismissed", "ApplicationKeyName", "PrimaryTemplatePath",
                                         "Documents",       "FollowUpObject",     "hwnd"};
  return MemberName(kNames, member);
}
constexpr std::string_view NameOf(CommandMember) { return "QORApplication"; }
constexpr std::string_view NameOf(ControlMember member) {
  constexpr std::string_view kNames[] = {"SetCommand", "Command", "Finished"};
  return MemberName(kNames, member);
}
constexpr std::string_view NameOf(ProviderMember) { return "CurrentApplication"; }
constexpr std::string_view NameOf(PlatformMember member) {
  constexpr std::string_view kNames[] = {"CreateErrorReporter", "CreateApplicationProvider",
                                         "CreateResourceLibraryLocator", "CreateCommandControl", "CreateDirWalker"};
  return MemberName(kNames, member);
}
constexpr std::string_view NameOf(DialogFactoryMember) { return "CreateDialogWindow"; }
constexpr std::string_view NameOf(FileSystemMember member) {
  constexpr std::string_view kNames[] = {"FolderExists", "CopyFile"};
  return MemberName(kNames, member);
}
constexpr std::string_view NameOf(DesktopMember member) {
  constexpr std::string_view kNames[] = {"SetWindowPos", "HtmlHelp", "ShowWaitCursor", "RestoreCursor", "Now"};
  return MemberName(kNames, member);
}

// A host fake's switches: a failing member throws the host's failure, whose
// description names the member.
template <class Member>
struct HostSwitches : FailSwitches<Member> {
  // With CopyFile in failing, this throws number 1001 with the description "CopyFile failed".
  // Fails runs the member's inside action first, even when the member is not set to fail, and an
  // exception from that action leaves here in place of the host's.
  void Check(Member member) const {
    if (this->Fails(member)) {
      throw Failure(FailureDetails{kHostFailure, L"FakeHost", FromUtf8(std::string(NameOf(member)) + " failed"),
                                   L"host.chm", 77});
    }
  }
};

class FakeFollowUp : public host::HostFollowUp, public HostSwitches<FollowUpMember> {
 public:
  explicit FakeFollowUp(EventLog& log) : m_Log(log) {}
  void FollowUp() override {
    m_Log.Add("followup.FollowUp");
    Check(FollowUpMember::FollowUp);
  }

 private:
  EventLog& m_Log;
};

class FakeDocuments : public host::HostDocuments, public HostSwitches<DocumentsMember> {
 public:
  explicit FakeDocuments(EventLog& log) : m_Log(log) {}
  void Add(const std::wstring& templatePath) override {
    m_Log.Add("documents.Add(" + ToUtf8(templatePath) + ")");
    Check(DocumentsMember::Add);
    // The list holds only the paths that were accepted; a refused one is found in the log alone.
    added.push_back(templatePath);
  }
  std::vector<std::wstring> added;

 private:
  EventLog& m_Log;
};

class FakeApplication : public host::HostApplication, public HostSwitches<ApplicationMember> {
 public:
  // The two inner fakes take the parameter and not m_Log, because members are initialised in order
  // of declaration and m_Log comes last.
  explicit FakeApplication(EventLog& log)
      : documents(std::make_shared<FakeDocuments>(log)), followUp(std::make_shared<FakeFollowUp>(log)), m_Log(log) {}

  std::wstring keyName = L"Test.Application";
  std::wstring primaryTemplatePath;
  std::int32_t hwnd = 0x4242;
  bool dialogDismissed = false;
  std::shared_ptr<FakeDocuments> documents;
  std::shared_ptr<FakeFollowUp> followUp;

  void SetDialogDismissed(bool value) override {
    m_Log.Add(std::string("app.DialogDismissed=") + (value ? "True" : "False"));
    Check(ApplicationMember::DialogDismissed);
    dialogDismissed = value;
  }
  std::wstring ApplicationKeyName() override {
    m_Log.Add("app.ApplicationKeyName");
    Check(ApplicationMember::ApplicationKeyName);
    return keyName;
  }
  std::wstring PrimaryTemplatePath() override {
    m_Log.Add("app.PrimaryTemplatePath");
    Check(ApplicationMember::PrimaryTemplatePath);
    return primaryTemplatePath;
  }
  std::shared_ptr<host::HostDocuments> Documents() override {
    m_Log.Add("app.Documents");
    Check(ApplicationMember::Documents);
    // Each call returns the same object, so a test can set switches on documents beforehand and
    // read its added list afterwards.
    return documents;
  }
  std::shared_ptr<host::HostFollowUp> FollowUpObject() override {
    m_Log.Add("app.FollowUpObject");
    Check(ApplicationMember::FollowUpObject);
    return followUp;
  }
  std::int32_t Hwnd() override {
    m_Log.Add("app.hwnd");
    Check(ApplicationMember::Hwnd);
    return hwnd;
  }

 private:
  EventLog& m_Log;
};

class FakeCommand : public host::HostCommand, public HostSwitches<CommandMember> {
 public:
  explicit FakeCommand(std::shared_ptr<host::HostApplication> app) : application(std::move(app)) {}
  std::shared_ptr<host::HostApplication> application;
  std::shared_ptr<host::HostApplication> QORApplication() override {
    Check(CommandMember::QORApplication);
    return application;
  }
};

// A command control as the host platform keeps it: the dialog's hold on it
// (FakeHostPlatform hands out a handle) may go while the control lives on,
// and from then on its events reach nothing, as an unadvised COM sink.
class FakeCommandControl : public host::CommandControl, public HostSwitches<ControlMember> {
 public:
  FakeCommandControl(EventLog& log, host::CommandEvents& events) : sink(&events), m_Log(log) {}

  host::CommandEvents* sink;  // null once the dialog let go
  std::shared_ptr<host::HostCommand> command;
  bool finished = false;
  int commandSets = 0;

  void SetCommand(std::shared_ptr<host::HostCommand> value) override {
    m_Log.Add("control.Command=");
    Check(ControlMember::SetCommand);
    // A refused set keeps the former command and is not counted in commandSets.
    command = std::move(value);
    ++commandSets;
  }
  std::shared_ptr<host::HostCommand> Command() override {
    Check(ControlMember::Command);
    return command;
  }
  void SetFinished(bool value) override {
    m_Log.Add(std::string("control.Finished=") + (value ? "True" : "False"));
    Check(ControlMember::Finished);
    finished = value;
  }

  // Called by the handle's destructor. Clearing sink matters because the control can outlive its
  // listener: an event raised later could otherwise reach a destroyed object.
  void Released() {
    m_Log.Add("control.released");
    sink = nullptr;
  }

  void RaiseInitialize() {
    // The handler may drop the handle while it runs; the platform owns this control, so it is
    // still there when the call returns.
    if (sink) sink->zuCommand1_Initialize();
  }
  void RaiseActivate() {
    if (sink) sink->zuCommand1_Activate();
  }
  void RaiseDeactivate() {
    if (sink) sink->zuCommand1_Deactivate();
  }
  void RaiseTerminate() {
    if (sink) sink->zuCommand1_Terminate();
  }

 private:
  EventLog& m_Log;
};

// The dialog's hold on a FakeCommandControl.
class FakeCommandControlHandle final : public host::CommandControl {
 public:
  explicit FakeCommandControlHandle(FakeCommandControl& control) : m_Control(control) {}
  // Only the hold ends here; the control stays in the platform's list, so a test can still read
  // finished or command. The platform must outlive the handle, since this call goes through a
  // reference.
  ~FakeCommandControlHandle() override { m_Control.Released(); }
  // A copy would report a release when it went, cutting the sink while the first handle was still
  // held.
  FakeCommandControlHandle(const FakeCommandControlHandle&) = delete;
  FakeCommandControlHandle& operator=(const FakeCommandControlHandle&) = delete;

  void SetCommand(std::shared_ptr<host::HostCommand> value) override { m_Control.SetCommand(std::move(value)); }
  std::shared_ptr<host::HostCommand> Command() override { return m_Control.Command(); }
  void SetFinished(bool value) override { m_Control.SetFinished(value); }

 private:
  FakeCommandControl& m_Control;
};

// FakeErrorReporter fills this by position, so the fields must keep the order in which ReportError
// lists them there; two swapped fields of one type, such as helpContext and number, would still
// compile.
struct ReportCall {
  std::wstring source, description, helpFile;
  std::int32_t helpContext, number;
  std::wstring location;
  std::int32_t style, reserved;
  bool modal;
};

class FakeErrorReporter : public host::ErrorReporter {
 public:
  std::vector<ReportCall> calls;
  bool fail = false;
  std::function<void()> inside;  // runs inside each report
  void ReportError(const std::wstring& source, const std::wstring& description, const std::wstring& helpFile,
                   std::int32_t helpContext, std::int32_t number, const std::wstring& location, std::int32_t style,
                   std::int32_t reserved, bool modal) override {
    // Runs before fail is read, so the action can turn the failure on for this very report.
    if (inside) inside();
    if (fail) throw Failure(FailureDetails{kHostFailure, L"FakeReporter", L"report failed", {}, 0});
    // A failing report throws above and is absent from calls, and so from Locations.
    calls.push_back({source, description, helpFile, helpContext, number, location, style, reserved, modal});
  }
  std::vector<std::wstring> Locations() const {
    std::vector<std::wstring> out;
    for (const auto& c : calls) out.push_back(c.location);
    return out;
  }
};

class FakeProvider : public host::ApplicationProvider, public HostSwitches<ProviderMember> {
 public:
  std::shared_ptr<host::HostApplication> current;
  std::shared_ptr<host::HostApplication> CurrentApplication() override {
    Check(ProviderMember::CurrentApplication);
    return current;
  }
};

class FakeHostPlatform : public host::HostPlatform, public HostSwitches<PlatformMember> {
 public:
  explicit FakeHostPlatform(EventLog& log) : m_Log(log) {}

  // Made up front, so a test can set fail or inside before the component asks for a reporter; each
  // successful CreateErrorReporter returns what this member holds.
  std::shared_ptr<FakeErrorReporter> reporter = std::make_shared<FakeErrorReporter>();
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  // Null by default: no locator, so no library is loaded.
  std::function<std::unique_ptr<host::ResourceLibraryLocator>()> makeLocator;
  // Keyed by a number and a root folder: DialogRig puts templates under {0, root} and subfolders
  // under {2, root}.
  ScriptedWalker::Script walkScript;
  bool walkFails = false;
  ScriptedWalker::BeforeItem beforeItem;      // runs before each report of a walk
  std::function<void()> insideWalk;           // runs inside each walk
  std::vector<FakeCommandControl*> controls;  // every control made, newest last
  int reporterCreations = 0;
  int providerCreations = 0;

  // Needs at least one control made, as back() on an empty vector is undefined; after several it
  // gives the newest.
  FakeCommandControl& control() { return *controls.back(); }

  std::shared_ptr<host::ErrorReporter> CreateErrorReporter() override {
    // Counted before Check, so a refused creation counts too.
    ++reporterCreations;
    Check(PlatformMember::CreateErrorReporter);
    return reporter;
  }
  std::shared_ptr<host::ApplicationProvider> CreateApplicationProvider() override {
    ++providerCreations;
    Check(PlatformMember::CreateApplicationProvider);
    return provider;
  }
  std::unique_ptr<host::ResourceLibraryLocator> CreateResourceLibraryLocator() override {
    Check(PlatformMember::CreateResourceLibraryLocator);
    // An empty makeLocator yields null and not an exception; calling an empty std::function would
    // throw std::bad_function_call.
    return makeLocator ? makeLocator() : nullptr;
  }
  std::unique_ptr<host::CommandControl> CreateCommandControl(host::CommandEvents& sink,
                                                             host::ContainerWindow) override {
    Check(PlatformMember::CreateCommandControl);
    m_Controls.push_back(std::make_unique<FakeCommandControl>(m_Log, sink));
    // The test gets the control itself and the caller only a handle, so the test can raise events
    // after the caller let go and see that nothing happens.
    controls.push_back(m_Controls.back().get());
    return std::make_unique<FakeCommandControlHandle>(*m_Controls.back());
  }
  std::unique_ptr<host::DirWalker> CreateDirWalker(host::WalkerEvents& sink, host::ContainerWindow) override {
    Check(PlatformMember::CreateDirWalker);
    return std::make_unique<ScriptedWalker>(m_Log, sink, walkScript, walkFails, &beforeItem, insideWalk);
  }

 private:
  EventLog& m_Log;
  // Controls live until the platform goes. Holding them through unique_ptr keeps their addresses
  // fixed when the vector grows, which the handles and the controls list rely on.
  std::vector<std::unique_ptr<FakeCommandControl>> m_Controls;
};

}  // namespace kdr::test

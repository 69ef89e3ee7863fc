// The host pieces outside the component, as narrow interfaces: the command
// control and the host's command, application, document and follow-up
// objects, the directory walker, the error-report service, the
// resource-library locator and the application provider. The Windows adapters
// reach the real pieces through COM; the tests use fakes.
//
// Conventions: a member that fails throws kdr::Failure with the host's failure
// details. An "empty" object is a null pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/NonCopyable.h"

namespace kdr::host {

// ---- Host objects, reached late-bound -----------------------------------

class HostFollowUp : public NonCopyable {
 public:
  virtual ~HostFollowUp() = default;
  virtual void FollowUp() = 0;  // member 32
};

class HostDocuments : public NonCopyable {
 public:
  virtual ~HostDocuments() = default;
  // Member 4; the adapter passes the second argument as not supplied.
  virtual void Add(const std::wstring& templatePath) = 0;
};

class HostApplication : public NonCopyable {
 public:
  virtual ~HostApplication() = default;
  virtual void SetDialogDismissed(bool value) = 0;             // 30
  virtual std::wstring ApplicationKeyName() = 0;               // 104
  virtual std::wstring PrimaryTemplatePath() = 0;              // 117
  virtual std::shared_ptr<HostDocuments> Documents() = 0;      // 43; throws 91 when it is empty
  virtual std::shared_ptr<HostFollowUp> FollowUpObject() = 0;  // 40; likewise
  virtual std::int32_t Hwnd() = 0;                             // by name
};

// The host's command object, handed to CFileNew and passed on to the command
// control unchanged.
class HostCommand : public NonCopyable {
 public:
  virtual ~HostCommand() = default;
  // By name; an empty result is null.
  virtual std::shared_ptr<HostApplication> QORApplication() = 0;
};

// ---- Command control ------------------------------------------------------

class CommandEvents : public NonCopyable {
 public:
  virtual ~CommandEvents() = default;
  virtual void zuCommand1_Initialize() = 0;
  virtual void zuCommand1_Activate() = 0;
  virtual void zuCommand1_Deactivate() = 0;
  virtual void zuCommand1_Terminate() = 0;
};

class CommandControl : public NonCopyable {
 public:
  virtual ~CommandControl() = default;                                // unadvises the sink
  virtual void SetCommand(std::shared_ptr<HostCommand> command) = 0;  // "Command", by name
  virtual std::shared_ptr<HostCommand> Command() = 0;                 // member 1
  virtual void SetFinished(bool value) = 0;                           // member 3
};

// ---- Directory walker -------------------------------------------------------

class WalkerEvents : public NonCopyable {
 public:
  virtual ~WalkerEvents() = default;
  virtual void DirWalk1_ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                                  const std::wstring& fileName) = 0;
};

class DirWalker : public NonCopyable {
 public:
  virtual ~DirWalker() = default;
  virtual void SetRecursive(bool value) = 0;          // 0x68030000
  virtual void SetWalkLimit(std::int16_t value) = 0;  // 0x68030001
  // 0x60030004; raises ItemFound synchronously, possibly re-entered.
  virtual void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) = 0;
};

// ---- Platform services ------------------------------------------------------

class ErrorReporter : public NonCopyable {
 public:
  virtual ~ErrorReporter() = default;
  // The fifth own operation; the result is dropped by the caller.
  virtual void ReportError(const std::wstring& source, const std::wstring& description, const std::wstring& helpFile,
                           std::int32_t helpContext, std::int32_t number, const std::wstring& location,
                           std::int32_t style, std::int32_t reserved, bool modal) = 0;
};

class ResourceLibraryLocator : public NonCopyable {
 public:
  virtual ~ResourceLibraryLocator() = default;
  virtual void SetBaseName(const std::wstring& value) = 0;
  virtual std::wstring LibraryFileName() = 0;
  virtual void SetLibraryFolder(const std::wstring& value) = 0;
};

class ApplicationProvider : public NonCopyable {
 public:
  virtual ~ApplicationProvider() = default;
  virtual std::shared_ptr<HostApplication> CurrentApplication() = 0;  // the 26th; may be null
};

// The window a control sits on, whose font and colours its site reports to
// it; 0 for none.
using ContainerWindow = std::uintptr_t;

// Creates the host pieces. Each Create throws a Failure when the piece cannot
// be created (not registered, say).
class HostPlatform : public NonCopyable {
 public:
  virtual ~HostPlatform() = default;
  virtual std::shared_ptr<ErrorReporter> CreateErrorReporter() = 0;
  virtual std::shared_ptr<ApplicationProvider> CreateApplicationProvider() = 0;
  virtual std::unique_ptr<ResourceLibraryLocator> CreateResourceLibraryLocator() = 0;
  // Advises sink for the control's life; the control sits on window.
  virtual std::unique_ptr<CommandControl> CreateCommandControl(CommandEvents& sink, ContainerWindow window) = 0;
  virtual std::unique_ptr<DirWalker> CreateDirWalker(WalkerEvents& sink, ContainerWindow window) = 0;
};

}  // namespace kdr::host

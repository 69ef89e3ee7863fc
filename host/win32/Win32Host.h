// The Windows adapters of the host ports: the host platform's pieces reached
// through COM as the host contract fixes them.
#pragma once

#include <memory>

#include "base/win32/Com.h"
#include "host/HostPorts.h"

namespace kdr::host::win32 {

// Creates the host pieces through COM. Creation throws a Failure when the
// piece is not there (429 when its class or programmatic id is unknown).
class Win32HostPlatform final : public HostPlatform {
 public:
  Win32HostPlatform() = default;

  std::shared_ptr<ErrorReporter> CreateErrorReporter() override;
  std::shared_ptr<ApplicationProvider> CreateApplicationProvider() override;
  std::unique_ptr<ResourceLibraryLocator> CreateResourceLibraryLocator() override;
  std::unique_ptr<CommandControl> CreateCommandControl(CommandEvents& sink, ContainerWindow window) override;
  std::unique_ptr<DirWalker> CreateDirWalker(WalkerEvents& sink, ContainerWindow window) override;
};

// The host's command object as the core sees it; null for null. Only its
// IDispatch is used, so that wrapping never fails.
std::shared_ptr<HostCommand> WrapHostCommand(IDispatch* command);

// The host's application object; null for null. Called through the host's
// application interface where the object answers it, else through its
// IDispatch alone.
std::shared_ptr<HostApplication> WrapHostApplication(IDispatch* application);

// An object of a host piece, in or out of process. Throws 429 (cannot
// create object) when the class is not registered, any other creation
// failure with the system's details.
void CreateHostObject(REFCLSID clsid, REFIID iid, void** object);
template <class T>
kdr::win32::ComPtr<T> CreateHostObject(REFCLSID clsid, REFIID iid) {
  kdr::win32::ComPtr<T> object;
  CreateHostObject(clsid, iid, object.put_void());
  return object;
}

// The class of a programmatic id; throws 429 when the id is unknown.
CLSID ClassOfProgId(const wchar_t* progId);

// The host's own object behind a command made by WrapHostCommand, so that it
// can be handed on unchanged; null for a command made any other way.
IDispatch* CommandDispatch(const HostCommand& command) noexcept;

}  // namespace kdr::host::win32

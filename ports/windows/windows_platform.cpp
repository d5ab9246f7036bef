/*
 * Assembles the Windows platform by handing the core one owned instance of each Windows service,
 * in the order of Platform's members: shell, system, credential store, registry, toast notifier
 * and program starter.
 */
#include "credential_store.hpp"
#include "program_starter.hpp"
#include "toast_notifier.hpp"
#include "user_registry.hpp"
#include "win32_shell.hpp"
#include "windows_system.hpp"

namespace orvalia {

Platform make_platform() {
  return Platform{
      std::make_unique<windows_port::Win32Shell>(),
      std::make_unique<windows_port::WindowsSystem>(),
      std::make_unique<windows_port::CredentialManagerStore>(),
      std::make_unique<windows_port::UserRegistry>(),
      std::make_unique<windows_port::ToastNotifier>(),
      std::make_unique<windows_port::WindowsProgramStarter>(),
  };
}

}  // namespace orvalia

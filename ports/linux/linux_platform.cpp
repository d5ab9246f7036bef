/*
 * Builds the Linux Platform from its six services, each a new object that the Platform owns
 * through a unique_ptr.
 */
#include "autostart_registry.hpp"
#include "freedesktop_toaster.hpp"
#include "gtk_shell.hpp"
#include "linux_system.hpp"
#include "program_starter.hpp"
#include "secret_service_store.hpp"

namespace orvalia {

Platform make_platform() {
  // The services are passed in the order Platform takes them.
  return Platform{
      std::make_unique<linux_port::GtkShell>(),
      std::make_unique<linux_port::LinuxSystem>(),
      std::make_unique<linux_port::SecretServiceStore>(),
      std::make_unique<linux_port::AutostartRegistry>(),
      std::make_unique<linux_port::FreedesktopToaster>(),
      std::make_unique<linux_port::LinuxProgramStarter>(),
  };
}

}  // namespace orvalia

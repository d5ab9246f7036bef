#include "gtk_shell.hpp"
#include "linux_system.hpp"

namespace orvalia {

Platform make_platform() {
  return Platform{std::make_unique<linux_port::GtkShell>(), std::make_unique<linux_port::LinuxSystem>()};
}

}  // namespace orvalia

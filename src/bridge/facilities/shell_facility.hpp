#pragma once
// The Shell group: addresses handed to the system's handlers, within the open scope; running
// programs is refused.
#include "facility_call.hpp"

namespace orvalia {

void run_shell_facility(const FacilityServices& services, FacilityCall call);

// The program and arguments a named opener is started with, the address always one argument;
// nothing for "start", the Windows command shell's way to the default handler (no command shell
// ever runs here, so it means the default handler itself).
std::optional<std::pair<std::string, std::vector<std::string>>> opener_command(const std::string& opener,
                                                                               const std::string& address);

}  // namespace orvalia

#pragma once
// Starting the staged installer: the command lines of a setup program and of msiexec, the
// elevated scheduled task, and the end of the process once the installer runs. The core composes
// every command line; the port only starts programs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../platform.hpp"
#include "../result.hpp"
#include "staging.hpp"

namespace orvalia {

enum class InstallMode { basic_ui, quiet, passive };

// "basicUi", "quiet", "passive" (anything else: passive).
InstallMode install_mode_named(std::string_view name);

struct LaunchSettings {
  InstallMode mode = InstallMode::passive;
  std::vector<std::string> installer_arguments;  // configured extras
  std::vector<std::string> app_arguments;        // the application's own, as given at start-up
};

// One application argument inside LAUNCHAPPARGS="…".
std::string launch_app_argument(std::string_view argument);

std::string setup_program_parameters(const LaunchSettings& settings);
std::string msiexec_program(const std::optional<std::string>& system_root);
std::string msi_parameters(const LaunchSettings& settings, const std::filesystem::path& package);
// "Update <executable file name without ".exe"> - Skip UAC".
std::string elevated_task_name(std::string_view executable_file_name);

struct LaunchServices {
  System& system;
  ProgramStarter& programs;
  std::function<void(std::string_view line)> diagnostic;  // the standard error stream
};

// Starts the installer and ends the process with status 0. Returns only when it did not start: a
// failure text, or success when the elevated-task path gave up quietly (its diagnostic written).
Status launch_installer(const InstallerPackage& installer, bool with_elevated_task, const LaunchSettings& settings,
                        const LaunchServices& services);

}  // namespace orvalia

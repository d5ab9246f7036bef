/*
 * Builds the command lines for a staged setup program or MSI package and starts it through the
 * system shell, exiting the process with status 0 once it starts. For an MSI it may first try a
 * scheduled task named after the executable, moving the package into the temporary directory for
 * it. If the task run exits with 0 the process ends; otherwise msiexec runs on wherever the
 * package now is. A failure that leaves nothing running comes back as a Status.
 */
#include "installer_launch.hpp"

#include <cstdlib>

#include "../system_error.hpp"

namespace orvalia {

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

std::vector<std::string> setup_program_mode_arguments(InstallMode mode) {
  switch (mode) {
    case InstallMode::basic_ui: return {};
    case InstallMode::quiet: return {"/S", "/R", "/NS"};
    case InstallMode::passive: return {"/P", "/R", "/NS"};
  }
  return {};
}

std::string msiexec_mode_argument(InstallMode mode) {
  switch (mode) {
    case InstallMode::basic_ui: return "/qb+";
    case InstallMode::quiet: return "/quiet";
    case InstallMode::passive: return "/passive";
  }
  return "/passive";
}

// Hands the program to the system's shell; on success the installer owns the rest.
Status open_and_exit(const std::string& program, const std::string& parameters, const LaunchServices& services) {
  const SystemErrorCode code = services.programs.shell_open(program, parameters);
  // The system's text is wrapped in backticks, as in "`<message> (os error 2)`".
  if (code != error_code::success) return Error{"`" + system_error_text(services.system, code) + "`"};
  services.system.exit_process(0);
  std::abort();  // exiting never returns
}

Status launch_msi(const std::filesystem::path& package, const LaunchSettings& settings, const LaunchServices& services) {
  return open_and_exit(msiexec_program(services.system.environment_variable("SYSTEMROOT")),
                       msi_parameters(settings, package), services);
}

// The elevated task installs <executable name>.msi from the temporary directory without asking
// for elevation. Nothing: the task is not there, or did not take the package (go on with msiexec).
struct ElevatedAttempt {
  bool abandoned = false;
  std::filesystem::path package;  // where the package is now
};

ElevatedAttempt try_elevated_task(const std::filesystem::path& package, const LaunchServices& services) {
  // Starts not abandoned and at the original path, which is what the early returns hand back so
  // that msiexec runs as usual.
  ElevatedAttempt attempt{false, package};
  std::optional<std::string> executable;
  if (services.system.executable_path(ExecutablePathForm::as_reported, executable) != error_code::success ||
      !executable) {
    return attempt;
  }
  const std::filesystem::path executable_name = path_of_utf8(*executable).filename();
  const std::string task = elevated_task_name(utf8_of(executable_name));

  int exit_code = -1;
  std::string output;
  // A task that cannot be queried, or a query that exits non-zero, is taken as no task, and the
  // package stays where it was.
  if (services.programs.run_and_wait("schtasks", {"/QUERY", "/TN", task}, exit_code, output) != error_code::success ||
      exit_code != 0) {
    return attempt;
  }

  // For "app.exe" the package moves to <temp>/app.msi, the name the task installs from.
  const std::filesystem::path moved =
      services.system.temp_directory() / std::filesystem::path(executable_name).replace_extension("msi");
  if (const SystemErrorCode code = services.programs.move_file(package, moved); code != error_code::success) {
    services.diagnostic("Unable to move update MSI: " + system_error_text(services.system, code));
    attempt.abandoned = true;
    return attempt;
  }
  attempt.package = moved;

  if (const SystemErrorCode code = services.programs.run_and_wait("schtasks", {"/RUN", "/TN", task}, exit_code, output);
      code != error_code::success) {
    services.diagnostic("failed to start updater task: " + system_error_text(services.system, code));
    attempt.abandoned = true;
    return attempt;
  }
  // A non-zero exit leaves the package at its moved path, and launch_installer then hands that
  // path to msiexec.
  if (exit_code == 0) services.system.exit_process(0);
  return attempt;
}

}  // namespace

InstallMode install_mode_named(std::string_view name) {
  // Names are case-sensitive, so "basicui" or "Quiet" fall to passive.
  if (name == "basicUi") return InstallMode::basic_ui;
  if (name == "quiet") return InstallMode::quiet;
  return InstallMode::passive;
}

std::string launch_app_argument(std::string_view argument) {
  // "a" stays "a"; "my file" becomes ""my file""; "--dir=C:\x y" becomes --dir=""C:\x y""; each
  // '"' inside becomes four quotes, and an empty argument gives four quotes.
  if (argument.empty()) return R"("""")";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string quoted;
  for (char c : argument) {
    if (c == '"') {
      quoted += R"("""")";
    } else {
      quoted += c;
    }
  }
  const auto equals = quoted.find('=');
  if (quoted.starts_with('-') && equals != std::string::npos) {
    return quoted.substr(0, equals) + "=\"\"" + quoted.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + quoted + "\"\"";
}

std::string setup_program_parameters(const LaunchSettings& settings) {
  std::vector<std::string> parts = setup_program_mode_arguments(settings.mode);
  parts.emplace_back("/UPDATE");
  parts.emplace_back("/ARGS");
  parts.insert(parts.end(), settings.app_arguments.begin(), settings.app_arguments.end());
  parts.insert(parts.end(), settings.installer_arguments.begin(), settings.installer_arguments.end());
  // For passive mode, app argument "--a" and installer argument "/D=x", this gives "/P /R /NS
  // /UPDATE /ARGS --a /D=x".
  return joined(parts);
}

std::string msiexec_program(const std::optional<std::string>& system_root) {
  // With SYSTEMROOT "C:\Windows" this gives "C:\Windows\System32\msiexec.exe"; without it, the
  // bare name.
  return system_root ? *system_root + "\\System32\\msiexec.exe" : std::string("msiexec.exe");
}

std::string msi_parameters(const LaunchSettings& settings, const std::filesystem::path& package) {
  std::vector<std::string> parts = {"/i", "\"" + utf8_of(package) + "\"", msiexec_mode_argument(settings.mode),
                                    "/promptrestart"};
  parts.insert(parts.end(), settings.installer_arguments.begin(), settings.installer_arguments.end());
  parts.emplace_back("AUTOLAUNCHAPP=True");
  std::vector<std::string> escaped;
  for (const std::string& argument : settings.app_arguments) escaped.push_back(launch_app_argument(argument));
  parts.push_back("LAUNCHAPPARGS=\"" + joined(escaped) + "\"");
  // Quiet mode with app arguments "--x" and "a b" gives /i "<package>" /quiet /promptrestart
  // AUTOLAUNCHAPP=True LAUNCHAPPARGS="--x ""a b"""; installer extras go before AUTOLAUNCHAPP.
  return joined(parts);
}

std::string elevated_task_name(std::string_view executable_file_name) {
  std::string name(executable_file_name);
  // The search restarts at the erased position, removing every ".exe", so "app.exe" gives "Update
  // app - Skip UAC".
  for (auto at = name.find(".exe"); at != std::string::npos; at = name.find(".exe", at)) name.erase(at, 4);
  return "Update " + name + " - Skip UAC";
}

Status launch_installer(const InstallerPackage& installer, bool with_elevated_task, const LaunchSettings& settings,
                        const LaunchServices& services) {
  // A setup program never tries the elevated task, whatever with_elevated_task says.
  if (installer.kind == InstallerKind::setup_program) {
    return open_and_exit(utf8_of(installer.path), setup_program_parameters(settings), services);
  }
  std::filesystem::path package = installer.path;
  if (with_elevated_task) {
    const ElevatedAttempt attempt = try_elevated_task(package, services);
    // A failed move or task start has already written its diagnostic, so this returns success
    // without starting msiexec.
    if (attempt.abandoned) return Status::success();
    package = attempt.package;
  }
  return launch_msi(package, settings, services);
}

}  // namespace orvalia

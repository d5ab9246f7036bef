// A program the Windows port's tests start, to see the system from a second process.
//   record OUT CODE [ARGS...]  writes what it received as JSON to OUT ("-": standard output) and
//                              exits with CODE: {"arguments": [...], "executable": ..., "canonical": ...}
//   autostart                  switches launch at login on for itself and prints the status
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/launch_at_login.hpp"
#include "user_registry.hpp"
#include "utf16.hpp"
#include "windows_system.hpp"

namespace {

using orvalia::windows_port::WindowsSystem;

nlohmann::json executable_path(const WindowsSystem& system, orvalia::ExecutablePathForm form) {
  std::optional<std::string> path;
  if (system.executable_path(form, path) != orvalia::error_code::success) return "failed";
  return path ? nlohmann::json(*path) : nlohmann::json(nullptr);
}

int record(const WindowsSystem& system, const std::vector<std::string>& arguments) {
  const nlohmann::json report = {
      {"arguments", arguments},
      {"executable", executable_path(system, orvalia::ExecutablePathForm::as_reported)},
      {"canonical", executable_path(system, orvalia::ExecutablePathForm::canonical)},
  };
  const std::string text = report.dump();
  if (arguments[1] == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {  // written whole, then renamed: a reader never sees half of it
    const std::filesystem::path out = orvalia::path_from_utf8(arguments[1]);
    std::filesystem::path partial = out;
    partial += ".partial";
    std::ofstream(partial, std::ios::binary) << text;
    std::filesystem::rename(partial, out);
  }
  return std::stoi(arguments[2]);
}

int autostart(WindowsSystem& system) {
  orvalia::windows_port::UserRegistry registry;
  orvalia::LaunchAtLogin launch(system, registry);
  if (const orvalia::Status set = launch.set(true); !set) {
    std::printf("%s", set.error_text().c_str());
    return 1;
  }
  const orvalia::Result<bool> status = launch.status();
  std::printf("%s", !status ? status.error().text.c_str() : status.value() ? "on" : "off");
  return status.ok() ? 0 : 1;
}

}  // namespace

int main() {
  WindowsSystem system;
  const std::vector<std::string> arguments = system.command_line_arguments();
  if (arguments.size() >= 3 && arguments[0] == "record") return record(system, arguments);
  if (arguments.size() == 1 && arguments[0] == "autostart") return autostart(system);
  std::fprintf(stderr, "usage: record OUT CODE [ARGS...] | autostart\n");
  return 64;
}

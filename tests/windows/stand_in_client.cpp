// A stand-in for the client in the installers that the release tests build: it appends one JSON
// line to %TEMP%\orvalia-stand-in-launches.jsonl saying where it runs from and with which
// arguments, and ends. An installer that relaunches the client is seen through it.
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>

#include "windows_system.hpp"

int main() {
  orvalia::windows_port::WindowsSystem system;
  std::optional<std::string> executable;
  if (system.executable_path(orvalia::ExecutablePathForm::as_reported, executable) != orvalia::error_code::success) {
    executable.reset();
  }
  const nlohmann::json line = {{"executable", executable ? nlohmann::json(*executable) : nlohmann::json(nullptr)},
                               {"arguments", system.command_line_arguments()}};
  std::ofstream(system.temp_directory() / "orvalia-stand-in-launches.jsonl", std::ios::app | std::ios::binary)
      << line.dump() << '\n';
  return 0;
}

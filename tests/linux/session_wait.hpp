#pragma once
// Waiting in tests of services whose answers arrive through GLib's default main context.
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace orvalia::linux_port::testing {

// Iterates the default main context until done() holds or ten seconds have passed; returns done().
template <class Done>
bool run_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The lines of the file named by an environment variable (none when it is unset or missing).
inline std::vector<std::string> lines_of_file_in(const char* variable) {
  std::vector<std::string> lines;
  const char* path = std::getenv(variable);
  if (!path) return lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace orvalia::linux_port::testing

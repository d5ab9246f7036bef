#include "program_starter.hpp"

#include <gio/gio.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "windows_parameters.hpp"

namespace orvalia::linux_port {

namespace {

// GLib's spawn failures carry errno values for the failures of exec itself.
SystemErrorCode spawn_error_code(const GError* error) {
  if (error->domain != G_SPAWN_ERROR) return EIO;
  switch (error->code) {
    case G_SPAWN_ERROR_ACCES: return EACCES;
    case G_SPAWN_ERROR_NOENT: return ENOENT;
    case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
    case G_SPAWN_ERROR_NOMEM: return ENOMEM;
    case G_SPAWN_ERROR_PERM: return EPERM;
    default: return EIO;
  }
}

}  // namespace

// The Windows shell runs an executable whatever its file mode, and the program splits its own
// command line. Here the parameters are split by the same rules and the program is executed
// directly (no shell, no interpreter guessed): what the kernel cannot run, such as a Windows
// installer, fails with its error (ENOEXEC, or ENOENT for msiexec.exe), as ShellExecuteW fails.
SystemErrorCode LinuxProgramStarter::shell_open(const std::string& program, const std::string& parameters) {
  struct stat info {};
  if (program.find('/') != std::string::npos && stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      !(info.st_mode & S_IXUSR)) {
    chmod(program.c_str(), info.st_mode | S_IXUSR);
  }
  std::vector<std::string> words = split_windows_parameters(parameters);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int rc = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  return rc == 0 ? error_code::success : static_cast<SystemErrorCode>(rc);
}

SystemErrorCode LinuxProgramStarter::run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                                                  int& exit_code, std::string& output) {
  std::vector<gchar*> argv;
  argv.push_back(const_cast<gchar*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                    &out, nullptr, &wait_status, &error)) {
    const SystemErrorCode code = spawn_error_code(error);
    g_error_free(error);
    return code;
  }
  output = out ? out : "";
  g_free(out);
  exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return error_code::success;
}

SystemErrorCode LinuxProgramStarter::move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return static_cast<SystemErrorCode>(errno);
  return error_code::success;
}

Status LinuxProgramStarter::open_address(const std::string& address) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return Status::success();
  Error failure{error->message};
  g_error_free(error);
  return failure;
}

Status LinuxProgramStarter::start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<gchar*> argv;
  argv.push_back(const_cast<gchar*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an intermediate child, so
  // nothing is left to reap.
  if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    return Status::success();
  }
  Error failure{error->message};
  g_error_free(error);
  return failure;
}

}  // namespace orvalia::linux_port

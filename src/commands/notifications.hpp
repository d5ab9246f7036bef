#pragma once
// Desktop notifications: the command `show_native_notification` and the listener of the page event
// "laravel:notify" both end in one routine, which picks the toast's identity and hands the toast to
// its own task on the shared worker pool. Neither waits for the toast.
#include <filesystem>
#include <optional>
#include <string>

#include "../platform.hpp"
#include "../result.hpp"
#include "../worker_pool.hpp"

namespace orvalia {

struct NotificationRequest {
  std::string identifier;
  std::string title;
  std::string body;
};

// The identity that the Windows notifier uses when the toast names none.
inline constexpr std::string_view fallback_toast_identity =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

// A development build's output folder is a CMake build tree: the folder that holds the executable
// has the CMakeCache.txt that CMake keeps at the top of every build tree, and the project's builds
// put the executable right there. An installed copy never sits beside that file.
bool is_development_output_folder(const std::filesystem::path& folder);

class Notifications {
 public:
  // Thread-safe; the services outlive it.
  Notifications(const System& system, Toaster& toaster, WorkerPool& pool, std::string identifier);

  // The command. Fails only when the executable's path cannot be determined.
  Status show(const std::string& title, const std::string& body) const;
  // The listener: a malformed payload is dropped without a trace; none reads as "{}".
  void on_notify_event(const std::optional<std::string>& payload) const;

 private:
  Status notify(NotificationRequest request) const;

  const System& m_system;
  Toaster& m_toaster;
  WorkerPool& m_pool;
  std::string m_identifier;
};

}  // namespace orvalia

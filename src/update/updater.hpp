#pragma once
// The self-updater: a check at start-up and on every "kovra://update" from a page; an offer of a
// newer version is put to the user in a question box owned by window `main`, and an accepted one
// installed. Checks are independent and may run at once.
//
// Threads: a check runs on a worker of the shared pool; the question box is the main thread's,
// and no worker waits for the answer (a box left open must not hold a worker the page's
// facilities need); Yes starts the installation on a worker again.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "../config.hpp"
#include "../http/http_client.hpp"
#include "../platform.hpp"
#include "../window.hpp"
#include "../worker_pool.hpp"
#include "installation.hpp"
#include "update_check.hpp"
#include "update_events.hpp"

namespace orvalia {

struct UpdaterServices {
  Shell& shell;
  System& system;
  ProgramStarter& programs;
  WorkerPool& pool;
  WindowRegistry& windows;  // main thread only
  HttpClient& http;
  UpdateEvents& events;
  std::function<void(std::string_view line)> diagnostic;  // standard error unless a test replaces it
};

struct UpdaterSettings {
  std::string product_name;
  CheckSettings check;
  InstallSettings install;
};

// The settings of this build's configuration, with the application's arguments and the update
// target the system reports. Fails when the configured version is no semantic version.
Result<UpdaterSettings> updater_settings(const Config& config, const System& system);

// The question put to the user about an offer.
MessageBoxOptions update_question(const std::string& product_name, const UpdateRecord& record);

class Updater {
 public:
  Updater(UpdaterSettings settings, UpdaterServices services);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Thread-safe: starts one check on the shared pool.
  void check();

 private:
  void run_check();                          // worker
  void ask(const UpdateRecord& record);      // main thread
  void install(const UpdateRecord& record);  // worker

  const UpdaterSettings m_settings;
  UpdaterServices m_services;
};

}  // namespace orvalia

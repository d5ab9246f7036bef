#pragma once
// The running application: what the shell builds from the registrations and the configuration,
// in the order of the start-up sequence, and the services the handlers reach through it.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/bridge.hpp"
#include "bridge/facilities/facilities.hpp"
#include "commands/notifications.hpp"
#include "config.hpp"
#include "http/http_client.hpp"
#include "platform.hpp"
#include "result.hpp"
#include "window.hpp"
#include "worker_pool.hpp"

namespace orvalia {

class Application;
class Updater;
class UpdateEvents;

using TrayHandler = std::function<void(Application&, const TrayEvent&)>;
using WindowEventHandler = std::function<void(Application&, Window&, WindowEvent&)>;
using SetupStep = std::function<Status(Application&)>;

class Application {
 public:
  ~Application();

  const Config& config() const { return m_config; }
  Shell& shell() { return *m_platform.shell; }
  System& system() { return *m_platform.system; }
  CredentialStore& credentials() { return *m_platform.credentials; }
  Registry& registry() { return *m_platform.registry; }
  Toaster& toaster() { return *m_platform.toaster; }
  // The notification service of the command and of the Notification facility; needs a toaster.
  const Notifications& notifications() const { return *m_notifications; }
  ProgramStarter& programs() { return *m_platform.programs; }
  HttpClient& http() { return *m_http; }
  WorkerPool& pool() { return m_pool; }
  Bridge& bridge() { return *m_bridge; }

  // Main thread only.
  Window* window(std::string_view label) const { return m_windows.find(label); }
  // Main thread only; nothing when no tray was registered.
  const TrayIcon* tray() const { return m_tray.get(); }

  [[noreturn]] void exit(int status);
  [[noreturn]] void run();

 private:
  friend class ApplicationBuilder;
  Application(const Config& config, Platform platform);
  class WindowLink;
  Status start_updater();

  const Config& m_config;
  Platform m_platform;
  WindowRegistry m_windows;
  std::unique_ptr<Notifications> m_notifications;
  std::unique_ptr<Bridge> m_bridge;
  std::unique_ptr<HttpClient> m_http;
  std::unique_ptr<Facilities> m_facilities;
  std::unique_ptr<UpdateEvents> m_update_events;
  std::unique_ptr<Updater> m_updater;
  std::unique_ptr<TrayIcon> m_tray;
  std::vector<std::unique_ptr<WindowLink>> m_links;
  TrayHandler m_tray_handler;
  WindowEventHandler m_window_event_handler;
  // Declared last, so destroyed first: its tasks finish while everything they use still exists.
  WorkerPool m_pool;
};

// The registrations of the start-up sequence; each is the only one of its kind.
class ApplicationBuilder {
 public:
  ApplicationBuilder& tray(TrayDefinition definition);
  ApplicationBuilder& on_tray_event(TrayHandler handler);
  ApplicationBuilder& on_window_event(WindowEventHandler handler);
  ApplicationBuilder& setup(SetupStep step);
  ApplicationBuilder& invoke_handler(InvokeHandler handler);

  // Builds the application: event loop and per-run bridge values, tray icon, windows, setup step.
  Result<std::unique_ptr<Application>> build(const Config& config, Platform platform,
                                             std::span<const std::uint8_t> tray_image);

 private:
  std::optional<TrayDefinition> m_tray;
  TrayHandler m_tray_handler;
  WindowEventHandler m_window_event_handler;
  SetupStep m_setup;
  InvokeHandler m_invoke_handler;
};

// The web view profile folder inside the local application-data folder, created with its parents
// and open to its owner only; nothing when that folder is unknown (the engine then uses its own
// default).
Result<std::optional<std::filesystem::path>> prepare_profile_folder(
    const std::optional<std::filesystem::path>& local_app_data, const std::string& identifier);

}  // namespace orvalia

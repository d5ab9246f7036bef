/*
 * Builds and runs the application object. ApplicationBuilder::build starts the shell's event loop,
 * then creates the bridge, the facilities, the optional tray and one native window per configured
 * window, then runs the setup step and the optional updater, returning the first error met. The
 * callbacks handed to the bridge, the tray and the facilities capture a raw pointer to the
 * heap-allocated Application, whose address stays fixed when the unique_ptr leaves build. Each
 * native window reports to a WindowLink that looks its Window up by label on every message.
 */
#include "application.hpp"

#include <cstdlib>
#include <system_error>

#include "http/curl_http_client.hpp"
#include "update/update_events.hpp"
#include "update/updater.hpp"
#include "utf16.hpp"

namespace orvalia {

// Connects one native window to the bridge and the window-event handler.
class Application::WindowLink final : public WindowObserver {
 public:
  WindowLink(Application& app, std::string label) : m_app(app), m_label(std::move(label)) {}

  void on_page_message(std::string_view text) override {
    // A label missing from the window registry makes the message vanish silently.
    if (Window* window = m_app.window(m_label)) m_app.bridge().on_page_message(*window, text);
  }

  void on_window_event(WindowEvent& event) override {
    Window* window = m_app.window(m_label);
    if (!window) return;
    // The bridge sees the event first, so a close veto set by a page listener is already in place
    // when the registered handler runs.
    m_app.bridge().on_window_event(*window, event);
    if (m_app.m_window_event_handler) m_app.m_window_event_handler(m_app, *window, event);
  }

 private:
  Application& m_app;
  std::string m_label;
};

Application::Application(const Config& config, Platform platform)
    : m_config(config), m_platform(std::move(platform)), m_http(make_curl_http_client()) {
  // Without a toaster m_notifications stays null, and the facilities' notifier then answers that
  // notifications are not available.
  if (m_platform.toaster) {
    m_notifications =
        std::make_unique<Notifications>(*m_platform.system, *m_platform.toaster, m_pool, m_config.identifier);
  }
}

// The updater with its built-in question box: a check now, and one for every "kovra://update" a
// page emits.
Status Application::start_updater() {
  // programs() below dereferences the program starter, so a platform without one is refused before
  // anything is built.
  if (!m_platform.programs) return Error{"the platform cannot start programs, which the updater needs"};
  auto settings = updater_settings(m_config, system());
  if (!settings) return settings.error();
  m_update_events = std::make_unique<BridgeUpdateEvents>(bridge());
  m_updater = std::make_unique<Updater>(
      std::move(settings).value(),
      UpdaterServices{shell(), system(), programs(), pool(), m_windows, http(), *m_update_events, {}});
  // Every check_update_event, from any window, starts a check; the capture is the raw updater
  // owned by this Application.
  bridge().listen(check_update_event, std::nullopt,
                  [updater = m_updater.get()](const std::optional<std::string>&) { updater->check(); });
  m_updater->check();
  return Status::success();
}

Application::~Application() = default;

void Application::run() {
  m_platform.shell->run_event_loop();
  // Reached only if the platform's loop does return, which keeps the [[noreturn]] declaration
  // true.
  std::abort();  // the loop never returns
}

void Application::exit(int status) {
  m_platform.system->exit_process(status);
  std::abort();  // exiting never returns
}

Result<std::optional<std::filesystem::path>> prepare_profile_folder(
    const std::optional<std::filesystem::path>& local_app_data, const std::string& identifier) {
  // An unknown local application-data folder is not an error: the result is an empty optional.
  if (!local_app_data) return std::optional<std::filesystem::path>{};
  const std::filesystem::path folder = *local_app_data / identifier;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // is_directory also catches a path that exists but is no folder; when it fails without setting
  // an error code, not_a_directory is supplied so the message carries a reason.
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return Error{"cannot create the web view profile folder " + path_to_utf8(folder).value_or("?") + ": " + ec.message()};
  }
  // The folder holds the session's cookies: its owner alone may enter it, also when an earlier
  // run made it open to others. (Where the system has no mode bits this only clears read-only.)
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               ec);
  if (ec) return Error{"cannot restrict the web view profile folder " + path_to_utf8(folder).value_or("?") + ": " +
                             ec.message()};
  return std::optional<std::filesystem::path>{folder};
}

// Each setter replaces any earlier registration of its kind and returns the builder for chaining.
ApplicationBuilder& ApplicationBuilder::tray(TrayDefinition definition) {
  m_tray = std::move(definition);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::on_tray_event(TrayHandler handler) {
  m_tray_handler = std::move(handler);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::on_window_event(WindowEventHandler handler) {
  m_window_event_handler = std::move(handler);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
  m_setup = std::move(step);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::invoke_handler(InvokeHandler handler) {
  m_invoke_handler = std::move(handler);
  return *this;
}

Result<std::unique_ptr<Application>> ApplicationBuilder::build(const Config& config, Platform platform,
                                                               std::span<const std::uint8_t> tray_image) {
  // new instead of make_unique, because the constructor is private and only this friend may call
  // it.
  std::unique_ptr<Application> app(new Application(config, std::move(platform)));
  app->m_tray_handler = std::move(m_tray_handler);
  app->m_window_event_handler = std::move(m_window_event_handler);

  // 1. The event loop and the per-run values of the bridge.
  if (Status s = app->shell().start_event_loop(); !s) return s.error();
  Application* raw = app.get();
  auto bridge = Bridge::create(
      BridgeServices{config, app->shell(), app->system(), app->pool(), app->m_windows, {}}, std::move(m_invoke_handler),
      [raw](PageCall call, const std::string& group) { raw->m_facilities->handle(std::move(call), group); });
  if (!bridge) return bridge.error();
  app->m_bridge = std::move(bridge).value();
  // Checks for the notification service at call time, since it is null on platforms without a
  // toaster.
  const FacilityNotifier notify = [raw](const std::string& title, const std::string& body) -> Status {
    if (!raw->m_notifications) return Error{"notifications are not available"};
    return raw->m_notifications->show(title, body);
  };
  app->m_facilities = std::make_unique<Facilities>(FacilityServices{config, app->bridge().policy(), app->shell(),
                                                                    app->m_windows, app->system(), app->pool(),
                                                                    app->m_platform.programs.get(), app->m_http.get(),
                                                                    notify});

  // 2. The tray icon, with the tray handler attached.
  if (m_tray) {
    auto tray = app->shell().create_tray(*m_tray, tray_image, [raw](const TrayEvent& event) {
      if (raw->m_tray_handler) raw->m_tray_handler(*raw, event);
    });
    if (!tray) return tray.error();
    app->m_tray = std::move(tray).value();
  }

  // 3. Every configured window, each on the application URL with the bridge scripts registered.
  auto profile = prepare_profile_folder(app->system().local_app_data(), config.identifier);
  // Failing to create or restrict the profile folder stops the build before any window opens.
  if (!profile) return profile.error();
  for (const WindowConfig& window : config.windows) {
    WebViewOptions options;
    // options.window points into config.windows, so the configuration must outlive every window.
    options.window = &window;
    options.url = config.app_url;
    options.profile_dir = *profile;
    // The scripts list the labels already registered, so a window created earlier in this loop
    // does not list the windows created after it.
    options.document_scripts = app->bridge().document_scripts(window.label);
    options.icon_rgba = tray_image;
    // The link outlives this loop in m_links, since the native window keeps it as its observer.
    auto link = std::make_unique<Application::WindowLink>(*app, window.label);
    auto native = app->shell().create_window(options, *link);
    if (!native) return native.error();
    app->m_links.push_back(std::move(link));
    // The Window joins the registry only after create_window succeeds; until then the link finds
    // no window and drops its messages.
    app->m_windows.add(std::make_unique<Window>(window.label, std::move(native).value()));
  }

  // 4. The setup step.
  if (m_setup) {
    if (Status s = m_setup(*app); !s) return s.error();
  }

  // 5. The first update check, in the background.
  if (config.updater.active && config.updater.builtin_dialog) {
    // The updater starts here only when it is both active and using the built-in dialog; a failure
    // to start ends the build.
    if (Status s = app->start_updater(); !s) return s.error();
  }
  return app;
}

}  // namespace orvalia

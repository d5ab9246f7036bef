/*
 * Builds the updater's settings from the configuration and the system, then runs each check across
 * threads. check queues run_check on the shared pool. run_check either reports a status through
 * the events or posts ask, with the found record, to the main thread. ask shows the question in
 * window main and, on Yes, queues install on the pool. install hands the record to install_update
 * and reports any failure as an error status. Every task and answer callback captures this, so the
 * Updater must outlive all it has started.
 */
#include "updater.hpp"

#include <cstdio>

namespace orvalia {

namespace {

// A stalled update host gives up after this long without data, so that no check or download
// holds a worker of the shared pool for ever.
constexpr StallLimit update_stall_limit{1, std::chrono::seconds(30)};

}  // namespace

Result<UpdaterSettings> updater_settings(const Config& config, const System& system) {
  auto version = parse_semantic_version(config.version);
  // Fails before any other setting is filled in, so no settings are produced with a current
  // version that cannot be compared.
  if (!version) return Error{"the application version " + config.version + " is no semantic version: " + version.error().text};
  UpdaterSettings settings;
  settings.product_name = config.product_name;
  settings.check.current_version = std::move(version).value();
  settings.check.target = system.update_target();
  settings.check.endpoints = config.updater.endpoints;
  // The check and the download of the installation share this one stall limit.
  settings.check.stall = update_stall_limit;
  settings.install.public_key = config.updater.public_key;
  settings.install.launch.mode = install_mode_named(config.updater.install_mode);
  settings.install.launch.installer_arguments = config.updater.installer_arguments;
  // The running application's own arguments are handed to the launch after installation.
  settings.install.launch.app_arguments = system.command_line_arguments();
  settings.install.stall = update_stall_limit;
  return settings;
}

MessageBoxOptions update_question(const std::string& product_name, const UpdateRecord& record) {
  MessageBoxOptions box;
  box.title = "A new version of " + product_name + " is available! ";
  // Absent release notes leave the text after the heading empty.
  box.text = product_name + " " + record.version + " is now available -- you have " + record.current_version +
             ".\n\nWould you like to install it now?\n\nRelease Notes:\n" + record.notes.value_or("");
  box.kind = MessageBoxKind::info;
  box.first_button = "Yes";
  box.second_button = "No";
  return box;
}

Updater::Updater(UpdaterSettings settings, UpdaterServices services)
    : m_settings(std::move(settings)), m_services(std::move(services)) {
  // Filling the default here means install always passes a callable diagnostic to LaunchServices.
  if (!m_services.diagnostic) {
    m_services.diagnostic = [](std::string_view line) {
      // %.* prints exactly line.size() bytes, since a string_view need not end in NUL.
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
  }
}

void Updater::check() {
  m_services.pool.spawn([this] { run_check(); });
}

void Updater::run_check() {
  auto found = check_for_update(m_services.http, m_settings.check);
  // A failed check only reports an error status; no question is asked.
  if (!found) return m_services.events.status(update_status::error, found.error().text);
  // No record, or a record that is not newer, both count as up to date.
  if (!*found || !(*found)->newer) return m_services.events.status(update_status::up_to_date, std::nullopt);
  // The record is moved into the task, so it outlives this worker's frame; ask runs on the main
  // thread because the window registry may only be read there.
  m_services.shell.post_to_main([this, record = std::move(**found)] { ask(record); });
}

void Updater::ask(const UpdateRecord& record) {
  Window* owner = m_services.windows.find("main");
  if (!owner) return;  // no window to ask in: as if declined
  // The answer comes later through the callback, so the record is copied into it rather than held
  // by reference.
  owner->native().ask(update_question(m_settings.product_name, record), [this, record](bool yes) {
    if (yes) m_services.pool.spawn([this, record] { install(record); });
  });
}

void Updater::install(const UpdateRecord& record) {
  const InstallServices services{m_services.http, m_services.events,
                                 LaunchServices{m_services.system, m_services.programs, m_services.diagnostic}};
  // Success reports nothing further here; only a failed installation becomes an error status.
  if (Status s = install_update(record, m_settings.install, services); !s) {
    m_services.events.status(update_status::error, s.error_text());
  }
}

}  // namespace orvalia

/*
 * Turns a command or a page event into a notification request, picks the toast identity from where
 * the executable sits, and queues the toast on the worker pool without waiting for it.
 */
#include "notifications.hpp"

#include "../system_error.hpp"
#include "../utf16.hpp"
#include "notify_payload.hpp"
#include "toast_document.hpp"

namespace orvalia {

bool is_development_output_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "CMakeCache.txt", ec);
}

Notifications::Notifications(const System& system, Toaster& toaster, WorkerPool& pool, std::string identifier)
    : m_system(system), m_toaster(toaster), m_pool(pool), m_identifier(std::move(identifier)) {}

Status Notifications::show(const std::string& title, const std::string& body) const {
  return notify(NotificationRequest{m_identifier, title, body});
}

void Notifications::on_notify_event(const std::optional<std::string>& payload) const {
  // A missing payload reads as an empty object, which lacks both fields and so is dropped like any
  // malformed one.
  const std::optional<NotifyPayload> read = read_notify_payload(payload ? *payload : "{}");
  if (!read) return;
  (void)notify(NotificationRequest{m_identifier, read->title, read->body});
}

Status Notifications::notify(NotificationRequest request) const {
  std::optional<std::string> executable;
  const SystemErrorCode code = m_system.executable_path(ExecutablePathForm::canonical, executable);
  if (code != error_code::success) return Error{system_error_text(m_system, code)};

  // A path that is not Unicode text names no folder to look at; such a copy is taken as installed.
  const bool development = executable && is_development_output_folder(path_from_utf8(*executable).parent_path());
  // A development build shows its toasts under the fallback identity; an installed copy uses the
  // application identifier carried in the request.
  std::string identity = development ? std::string(fallback_toast_identity) : request.identifier;

  // The task owns moved copies of the identity and the request, so it stays valid after notify
  // returns; only the toaster is held by reference.
  m_pool.spawn([&toaster = m_toaster, identity = std::move(identity), request = std::move(request)] {
    const std::string document = toast_document(toaster.windows_major_version(), request.title, request.body);
    toaster.show(Toast{identity, document, request.title, request.body});
  });
  return Status::success();
}

}  // namespace orvalia

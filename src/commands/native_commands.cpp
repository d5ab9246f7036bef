/*
 * Wires the command services to the application's services and routes the page event
 * "laravel:notify" into the shared notification service.
 */
#include "native_commands.hpp"

namespace orvalia {

// Members initialise in declaration order, so the dispatcher receives services that are already
// built.
NativeCommands::NativeCommands(Application& app)
    : m_vault(make_session_token_vault(app.credentials(), app.config().identifier, app.config().version)),
      m_notifications(app.notifications()),
      m_launch_at_login(app.system(), app.registry()),
      m_dispatcher(m_vault, m_notifications, m_launch_at_login) {
  app.bridge().listen("laravel:notify", std::nullopt,
                      [this](const std::optional<std::string>& payload) { m_notifications.on_notify_event(payload); });
}

}  // namespace orvalia

/*
 * Shows toasts through the Notify method of the session bus's notification service, never blocking
 * on it. FreedesktopToaster::show keeps one Channel under its lock, dropping it once its
 * connection has closed and opening a new one, which at once sends GetCapabilities. Until that
 * answer comes, Channel::show queues toasts; on_capabilities records whether bodies take markup
 * and sends the queue, after which toasts go out directly. The pending capabilities call holds its
 * own shared_ptr to the Channel, so a replaced channel lives until its answer arrives.
 */
#include "freedesktop_toaster.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "session_bus.hpp"

namespace orvalia::linux_port {

namespace {

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
// Used for both calls; a capabilities call that runs out of time finishes with no reply and so
// counts as plain text.
constexpr int call_timeout_ms = 10000;

// Takes the array of the (as) reply and looks for "body-markup" among its names.
// g_variant_get_strv points into the variant, so only the array itself is freed, before the
// variant is released.
bool has_body_markup(GVariant* reply) {
  GVariant* capabilities = g_variant_get_child_value(reply, 0);
  gsize count = 0;
  const gchar** names = g_variant_get_strv(capabilities, &count);
  bool markup = false;
  for (gsize i = 0; i < count; ++i) markup = markup || std::string(names[i]) == "body-markup";
  g_free(names);
  g_variant_unref(capabilities);
  return markup;
}

// A server that reads markup in bodies would otherwise take '<' and '&' as markup, not as text.
// Its answer is not awaited: the notification's number is of no use here.
void send_notification(GDBusConnection* bus, const Toast& toast, bool body_markup) {
  // Escaped only when the service reads markup; the escaped copy is freed after the call, since
  // g_variant_new copies its strings.
  gchar* escaped = body_markup ? g_markup_escape_text(toast.body.c_str(), -1) : nullptr;
  const gchar* const no_actions[] = {nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  // Replaces-id 0 asks for a new notification, "" means no icon, and -1 leaves the expiry to the
  // server; the builder is ended and consumed here.
  GVariant* parameters = g_variant_new("(susss^asa{sv}i)", toast.app_id.c_str(), 0u, "", toast.title.c_str(),
                                       escaped ? escaped : toast.body.c_str(), no_actions, &hints, -1);
  g_dbus_connection_call(
      bus, service_name, object_path, service_name, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        // Errors are ignored: a failed call gives no reply and nothing else happens.
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
          g_variant_unref(reply);
        }
      },
      nullptr);
  g_free(escaped);
}

}  // namespace

// One connection to the notification service and what the service said of body markup.
class FreedesktopToaster::Channel : public std::enable_shared_from_this<Channel> {
 public:
  // Takes over the reference open_session_bus returned; the destructor releases it.
  explicit Channel(GDBusConnection* bus) : m_bus(bus) {}
  ~Channel() { g_object_unref(m_bus); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool closed() const { return g_dbus_connection_is_closed(m_bus); }

  // Needs the Channel to be owned by a shared_ptr already; the heap copy passed as user data keeps
  // it alive until on_capabilities deletes it.
  void ask_capabilities() {
    g_dbus_connection_call(m_bus, service_name, object_path, service_name, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr,
                           on_capabilities, new std::shared_ptr<Channel>(shared_from_this()));
  }

  // The flag is copied under the lock and the message is sent outside it.
  void show(const Toast& toast) {
    std::optional<bool> markup;
    {
      const std::lock_guard lock(m_lock);
      if (!m_body_markup) {
        m_waiting.push_back(toast);
        return;
      }
      markup = m_body_markup;
    }
    send_notification(m_bus, toast, *markup);
  }

 private:
  // A service that does not answer is taken to read plain text.
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer channel_ptr) {
    // Takes back the heap shared_ptr; when it goes out of scope the channel may be destroyed and
    // its bus released.
    const std::unique_ptr<std::shared_ptr<Channel>> channel(static_cast<std::shared_ptr<Channel>*>(channel_ptr));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    const bool markup = reply && has_body_markup(reply);
    if (reply) g_variant_unref(reply);
    std::vector<Toast> waiting;
    {
      const std::lock_guard lock((*channel)->m_lock);
      (*channel)->m_body_markup = markup;
      // The flag is set in the same locked step that takes the queue, so any later show sends
      // directly.
      waiting.swap((*channel)->m_waiting);
    }
    for (const Toast& toast : waiting) send_notification((*channel)->m_bus, toast, markup);
  }

  GDBusConnection* m_bus;
  std::mutex m_lock;                  // guards m_body_markup and m_waiting
  std::optional<bool> m_body_markup;  // nothing until the service has answered
  std::vector<Toast> m_waiting;       // toasts that came before the answer, in order
};

// The lock is held while the bus is opened; if that fails no channel is kept, the toast is dropped
// and the next show tries again.
void FreedesktopToaster::show(const Toast& toast) {
  std::shared_ptr<Channel> channel;
  {
    const std::lock_guard lock(m_lock);
    if (!m_channel || m_channel->closed()) {
      m_channel.reset();
      if (GDBusConnection* bus = open_session_bus(Autolaunch::allowed)) {
        m_channel = std::make_shared<Channel>(bus);
        m_channel->ask_capabilities();
      }
    }
    channel = m_channel;
  }
  if (channel) channel->show(toast);
}

}  // namespace orvalia::linux_port

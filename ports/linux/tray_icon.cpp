// Chooses between the StatusNotifier item and the XEmbed icon, and follows the StatusNotifier
// watcher as it comes and goes.
#include "tray_icon.hpp"

#include <gio/gio.h>

#include <cstring>
#include <vector>

#include "session_bus.hpp"
#include "sni_item.hpp"

namespace orvalia::linux_port {

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

bool cancelled(GError* error) { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// The StatusNotifier item lives while the session bus does and is registered with every watcher
// that appears; the XEmbed icon stands in whenever no StatusNotifier host is known to show it.
class HostFollowingTray final : public TrayIcon {
 public:
  HostFollowingTray(GDBusConnection* connection, std::unique_ptr<StatusNotifierItem> item,
                    const TrayDefinition& definition, std::span<const std::uint8_t> icon_rgba,
                    std::function<void(const TrayEvent&)> on_event)
      : m_connection(connection),
        m_item(std::move(item)),
        m_definition(definition),
        m_rgba(icon_rgba.begin(), icon_rgba.end()),
        m_on_event(std::move(on_event)),
        m_cancellable(g_cancellable_new()) {
    m_signals = g_dbus_connection_signal_subscribe(m_connection, watcher_name, watcher_name, nullptr, watcher_path,
                                                   nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal, this,
                                                   nullptr);
    m_watch = g_bus_watch_name_on_connection(m_connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             on_watcher_appeared, on_watcher_vanished, this, nullptr);
  }

  // Shown by a StatusNotifier host, or else embedded in an XEmbed tray.
  bool shown() const override { return m_host_known || (m_xembed && m_xembed->shown()); }

  ~HostFollowingTray() override {
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    g_bus_unwatch_name(m_watch);
    g_dbus_connection_signal_unsubscribe(m_connection, m_signals);
    m_item.reset();
    g_object_unref(m_connection);
  }

 private:
  void use_xembed(bool wanted) {
    m_host_known = !wanted;
    if (!wanted) m_xembed.reset();
    else if (!m_xembed) m_xembed = create_xembed_tray(m_definition, m_rgba, m_on_event);
  }

  void ask_whether_a_host_is_registered() {
    g_dbus_connection_call(m_connection, watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable, on_host_answer, this);
  }

  static void on_host_answer(GObject* source, GAsyncResult* result, gpointer self_ptr) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) return g_error_free(error);  // the tray is gone
    bool registered = false;
    if (reply) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
      g_variant_unref(value);
      g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    static_cast<HostFollowingTray*>(self_ptr)->use_xembed(!registered);
  }

  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self_ptr) {
    auto* self = static_cast<HostFollowingTray*>(self_ptr);
    self->m_item->register_with_watcher();
    self->ask_whether_a_host_is_registered();
  }

  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self_ptr) {
    static_cast<HostFollowingTray*>(self_ptr)->use_xembed(true);
  }

  static void on_watcher_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                GVariant*, gpointer self_ptr) {
    auto* self = static_cast<HostFollowingTray*>(self_ptr);
    if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0) self->use_xembed(false);
    else if (std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) self->ask_whether_a_host_is_registered();
  }

  GDBusConnection* m_connection;
  std::unique_ptr<StatusNotifierItem> m_item;
  TrayDefinition m_definition;
  std::vector<std::uint8_t> m_rgba;
  std::function<void(const TrayEvent&)> m_on_event;
  std::unique_ptr<TrayIcon> m_xembed;  // present while no StatusNotifier host is known
  bool m_host_known = false;           // a StatusNotifier host is registered with the watcher
  GCancellable* m_cancellable;         // cancels the host question still under way when the tray goes
  guint m_watch = 0;
  guint m_signals = 0;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TrayDefinition& definition,
                                                   std::span<const std::uint8_t> icon_rgba,
                                                   std::function<void(const TrayEvent&)> on_event) {
  if (icon_rgba.size() != 32 * 32 * 4) return Error{"the tray image is not a 32 x 32 RGBA image"};
  // A bus that would have to be launched for us alone has no tray host on it.
  GDBusConnection* bus = open_session_bus(Autolaunch::refused);
  if (!bus) return create_xembed_tray(definition, icon_rgba, std::move(on_event));
  auto item = StatusNotifierItem::create(bus, definition, icon_rgba, on_event);
  if (!item) {
    g_object_unref(bus);
    return create_xembed_tray(definition, icon_rgba, std::move(on_event));
  }
  return std::unique_ptr<TrayIcon>(
      new HostFollowingTray(bus, std::move(item).value(), definition, icon_rgba, std::move(on_event)));
}

}  // namespace orvalia::linux_port

#include "freedesktop_toaster.hpp"

#include <gio/gio.h>

#include <string>

namespace orvalia::linux_port {

namespace {

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
constexpr int call_timeout_ms = 10000;

GVariant* call(GDBusConnection* bus, const char* method, GVariant* parameters, const char* reply_type) {
  return g_dbus_connection_call_sync(bus, service_name, object_path, service_name, method, parameters,
                                     G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr,
                                     nullptr);
}

// A server that reads markup in bodies would otherwise take '<' and '&' as markup, not as text.
bool reads_body_markup(GDBusConnection* bus) {
  GVariant* reply = call(bus, "GetCapabilities", nullptr, "(as)");
  if (!reply) return false;
  GVariant* capabilities = g_variant_get_child_value(reply, 0);
  gsize count = 0;
  const gchar** names = g_variant_get_strv(capabilities, &count);
  bool markup = false;
  for (gsize i = 0; i < count; ++i) markup = markup || std::string(names[i]) == "body-markup";
  g_free(names);
  g_variant_unref(capabilities);
  g_variant_unref(reply);
  return markup;
}

}  // namespace

void FreedesktopToaster::show(const Toast& toast) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;

  gchar* escaped = reads_body_markup(bus) ? g_markup_escape_text(toast.body.c_str(), -1) : nullptr;
  const gchar* const no_actions[] = {nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  GVariant* parameters = g_variant_new("(susss^asa{sv}i)", toast.app_id.c_str(), 0u, "", toast.title.c_str(),
                                       escaped ? escaped : toast.body.c_str(), no_actions, &hints, -1);
  if (GVariant* reply = call(bus, "Notify", parameters, "(u)")) g_variant_unref(reply);
  g_free(escaped);
  g_object_unref(bus);
}

}  // namespace orvalia::linux_port

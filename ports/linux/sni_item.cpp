/*
 * Publishes a tray icon on D-Bus as a StatusNotifierItem. create exports the menu at menu_path,
 * registers the item object at item_path and requests a bus name built from the process ID. A
 * separate call to register_with_watcher then hands that name to the watcher and retries on a
 * timer after failures. Host calls reach on_method and on_get_property with the item as user data,
 * and clicks or chosen menu items become TrayEvent callbacks. The destructor cancels pending calls
 * and releases the timer, name, object and connection.
 */
#include "sni_item.hpp"

#include <unistd.h>

#include <string_view>

namespace orvalia::linux_port {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
// The menu is exported at this path and the Menu property reports the same path, so the two stay
// in step.
constexpr const char* menu_path = "/MenuBar";
// IconPixmap reports every image as 32 by 32. The data therefore matches only when the RGBA buffer
// holds 32×32×4 = 4096 bytes.
constexpr int image_side = 32;
// How often, and how far apart, a registration the watcher refused is tried again (about 5 s).
constexpr int registration_attempts = 20;
constexpr guint registration_retry_ms = 250;

// on_get_property must answer each property here with a value of the declared type.
// SecondaryActivate and Scroll are replied to but raise no event.
constexpr const char* introspection_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="Activate"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="Scroll"><arg type="i" name="delta" direction="in"/><arg type="s" name="orientation" direction="in"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
</node>)xml";

// StatusNotifier images are ARGB32 words in network byte order.
std::vector<std::uint8_t> argb_from_rgba(std::span<const std::uint8_t> rgba) {
  // The output has the same size as the input, so trailing bytes of an incomplete pixel stay zero.
  std::vector<std::uint8_t> argb(rgba.size());
  // The bound i + 3 < size stops before a partial pixel. For example, the RGBA bytes 10 20 30 FF
  // become FF 10 20 30.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb;
}

// An empty a(iiay), used for every image the item does not have.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// The item takes its own reference on the connection. Both menus capture this, so the item must
// stay at one address, which is why create hands it out through a unique_ptr. With process ID 4242
// the bus name is org.kde.StatusNotifierItem-4242-1.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, const TrayDefinition& definition,
                                       std::span<const std::uint8_t> icon_rgba,
                                       std::function<void(const TrayEvent&)> on_event)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection))),
      m_on_event(std::move(on_event)),
      m_menu(definition, [this](const std::string& item_id) { choose(item_id); }),
      m_popup(definition, [this](const std::string& item_id) { choose(item_id); }),
      m_argb(argb_from_rgba(icon_rgba)),
      m_bus_name("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      m_cancellable(g_cancellable_new()) {}

// The retry timer goes first so it cannot send again. Cancelling makes a pending answer arrive as
// cancelled, and that answer then returns without touching the item. The name and object are
// released before the connection reference is dropped.
StatusNotifierItem::~StatusNotifierItem() {
  if (m_retry) g_source_remove(m_retry);
  g_cancellable_cancel(m_cancellable);
  g_object_unref(m_cancellable);
  if (m_name_owner) g_bus_unown_name(m_name_owner);
  if (m_registration) g_dbus_connection_unregister_object(m_connection, m_registration);
  g_object_unref(m_connection);
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    GDBusConnection* connection, const TrayDefinition& definition, std::span<const std::uint8_t> icon_rgba,
    std::function<void(const TrayEvent&)> on_event) {
  std::unique_ptr<StatusNotifierItem> self(
      new StatusNotifierItem(connection, definition, icon_rgba, std::move(on_event)));
  // An export failure returns early, and the unique_ptr destroys the half-built item.
  if (Status s = self->m_menu.export_on(connection, menu_path); !s) return s.error();

  // Parsed on the first create and then shared by every later item for the rest of the process.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
  GError* error = nullptr;
  // The raw pointer passed as user data stays valid after the unique_ptr is returned, because the
  // heap object does not move.
  self->m_registration = g_dbus_connection_register_object(connection, item_path, node->interfaces[0], &vtable,
                                                           self.get(), nullptr, &error);
  if (!self->m_registration) {
    Error failure{std::string("cannot export the tray icon: ") + error->message};
    g_error_free(error);
    return failure;
  }
  // Hosts find the item by this name; it is requested before the watcher hears of it.
  self->m_name_owner = g_bus_own_name_on_connection(connection, self->m_bus_name.c_str(),
                                                    G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, nullptr,
                                                    nullptr, nullptr);
  // GLib requests the name asynchronously, so create can return before the name is owned.
  return self;
}

// Calling this again drops a waiting retry and restores the full budget, so only one registration
// chain runs at a time.
void StatusNotifierItem::register_with_watcher() {
  if (m_retry) g_source_remove(m_retry);
  m_retry = 0;
  m_attempts_left = registration_attempts;
  send_registration();
}

// The answer goes to on_registration_answer with this as user data. The cancellable ties the call
// to the item's lifetime.
void StatusNotifierItem::send_registration() {
  g_dbus_connection_call(m_connection, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                         g_variant_new("(s)", m_bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         m_cancellable, on_registration_answer, this);
}

// A watcher that has just taken its name may not have exported its object yet: it answers that it
// knows no such object, and a little later it accepts.
void StatusNotifierItem::on_registration_answer(GObject* source, GAsyncResult* result, gpointer self_ptr) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // A reply means the watcher accepted the item, and the chain ends there.
  if (reply) return g_variant_unref(reply);
  // A cancelled call means the destructor has run, so self is not used in that case.
  const bool item_gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_error_free(error);
  auto* self = static_cast<StatusNotifierItem*>(self_ptr);
  // Each failure spends one of 20 attempts. That allows at most 21 sends in total, 20 of them 250
  // ms apart, about 5 s.
  if (item_gone || self->m_attempts_left == 0 || self->m_retry) return;  // one attempt waits at a time
  --self->m_attempts_left;
  self->m_retry = g_timeout_add(registration_retry_ms, [](gpointer data) -> gboolean {
    auto* item = static_cast<StatusNotifierItem*>(data);
    // m_retry is cleared before sending so that the next failed answer may schedule again, and
    // G_SOURCE_REMOVE makes each timer fire only once.
    item->m_retry = 0;
    item->send_registration();
    return G_SOURCE_REMOVE;
  }, self);
}

// Both the exported menu and the popup route their choices here.
void StatusNotifierItem::choose(const std::string& item_id) {
  m_on_event(TrayEvent{TrayEventKind::menu_item_chosen, item_id});
}

void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
  auto* self = static_cast<StatusNotifierItem*>(self_ptr);
  const std::string_view name = method;
  // The reply goes out first, with an empty result, for every method, so the host's call completes
  // whatever the event handler then does.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A host asks for the context menu where it does not draw the exported menu itself, at a point
  // of the screen; the icon has no double click of its own (each click of a double click is an
  // activation).
  if (name == "Activate") {
    self->m_on_event(TrayEvent{TrayEventKind::left_click, {}});
  } else if (name == "ContextMenu") {
    gint32 x = 0, y = 0;
    // x and y are the screen point given by the host, and the popup opens there on the root
    // window.
    g_variant_get(parameters, "(ii)", &x, &y);
    // The right_click event is raised before the popup opens.
    self->m_on_event(TrayEvent{TrayEventKind::right_click, {}});
    self->m_popup.open_at(gdk_get_default_root_window(), x, y, nullptr);
  }
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                              const char* property, GError** error, gpointer self_ptr) {
  auto* self = static_cast<StatusNotifierItem*>(self_ptr);
  const std::string_view name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string("orvalia-desktop");
  if (name == "Status") return g_variant_new_string("Active");
  // Zero reports no window tied to the item.
  if (name == "WindowId") return g_variant_new_int32(0);
  // False tells hosts that a click activates the item and that the menu is found through the Menu
  // property.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(menu_path);
  if (name == "Title" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName" || name == "IconThemePath") {
    // Empty names leave the host to draw IconPixmap.
    return g_variant_new_string("");
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "IconPixmap") {
    // The m_argb bytes are copied into the variant as the data of one 32 by 32 image.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, self->m_argb.data(), self->m_argb.size(), 1);
    GVariant* pixmap = g_variant_new("(ii@ay)", image_side, image_side, bytes);
    // The array holds that single pixmap and takes over its floating reference.
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
  }
  // Icon name, images, title and text are all empty, so there is no tooltip.
  if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), "", "");
  // Any other name comes back to the host as an UnknownProperty error.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace orvalia::linux_port

/*
 * Serves the tray menu to a StatusNotifier host over D-Bus. export_on registers the object with
 * the parsed introspection data, and GDBus then routes each method call to on_method and each
 * property read to on_get_property, with this object as the user data. Item ids are positions: 0
 * is the root and N is m_entries[N - 1], so is_known checks an id before properties, layout or
 * dispatch_event index with it. Replies are built from floating GVariants that the enclosing value
 * or the reply takes over. A chosen item reaches the handler only after the caller has had its
 * reply.
 */
#include "dbus_menu.hpp"

#include <cstring>

namespace orvalia::linux_port {

namespace {

// Parsed once by export_on, which registers its first interface. The argument types here match the
// formats on_method reads the parameters with.
constexpr const char* introspection_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

// The menu never changes, so its layout keeps its first revision.
constexpr guint32 layout_revision = 1;
// Reported as the Version property.
constexpr guint32 protocol_version = 3;

// An underscore in a label marks a mnemonic; a doubled one stands for itself.
std::string escaped_label(const std::string& title) {
  // For example "a_b" becomes "a__b". No other character is changed, so a title never gains a
  // mnemonic.
  std::string out;
  for (char c : title) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

bool wanted(const char* const* names, const char* name) {
  // A null or empty list of names asks for every property.
  if (!names || !names[0]) return true;
  for (; *names; ++names) {
    if (std::strcmp(*names, name) == 0) return true;
  }
  return false;
}

void return_unknown_item(GDBusMethodInvocation* invocation, int id) {
  // Answers a call about an id outside 0 to the number of entries with InvalidArgs.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu item with id %d", id);
}

}  // namespace

DBusMenu::DBusMenu(const TrayDefinition& definition, ChosenHandler on_chosen)
    : m_entries(definition.menu), m_on_chosen(std::move(on_chosen)) {}

DBusMenu::~DBusMenu() {
  // Unregistering first stops GDBus from calling back into an object that is being destroyed. The
  // reference taken in export_on is dropped afterwards. Both stay zero when export_on failed or
  // never ran.
  if (m_registration) g_dbus_connection_unregister_object(m_connection, m_registration);
  if (m_connection) g_object_unref(m_connection);
}

Status DBusMenu::export_on(GDBusConnection* connection, const char* object_path) {
  // Parsed on the first call and kept for the process. The vtable is static too, so it outlives
  // every registration.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
  GError* error = nullptr;
  // This object is the user data of each call, so it must stay alive while registered.
  // m_registration holds a single registration, which is why the header allows one export at a
  // time.
  m_registration = g_dbus_connection_register_object(connection, object_path, node->interfaces[0], &vtable, this,
                                                     nullptr, &error);
  if (!m_registration) {
    Error failure{std::string("cannot export the tray menu: ") + error->message};
    g_error_free(error);
    return failure;
  }
  // The connection is referenced only once registration has succeeded, so the destructor
  // unregisters on the same connection.
  m_connection = G_DBUS_CONNECTION(g_object_ref(connection));
  return Status::success();
}

GVariant* DBusMenu::properties(int id, const char* const* names) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  // A value that was not asked for is still created floating, so it is sunk and released here
  // instead of leaking.
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&builder, "{sv}", name, value);
    } else {
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  // The id must already have passed is_known. The root is reported as holding a submenu,
  // separators only by type and visibility, and items by escaped title, always enabled and
  // visible.
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else if (m_entries[id - 1].kind == TrayMenuEntry::Kind::separator) {
    add("type", g_variant_new_string("separator"));
    add("visible", g_variant_new_boolean(TRUE));
  } else {
    add("label", g_variant_new_string(escaped_label(m_entries[id - 1].title).c_str()));
    add("enabled", g_variant_new_boolean(TRUE));
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&builder);
}

GVariant* DBusMenu::layout(int id, int depth, const char* const* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Only the root has children. A depth of 0 asks for the node alone, while any other depth,
  // including -1 for all levels, lists every entry. The children get depth - 1, which changes
  // nothing, since entries have no children of their own.
  if (id == 0 && depth != 0) {
    for (int child = 1; child <= static_cast<int>(m_entries.size()); ++child) {
      g_variant_builder_add(&children, "v", layout(child, depth - 1, names));
    }
  }
  // Passing the builder ends it, and the returned floating tuple takes over the properties and the
  // children's values.
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

bool DBusMenu::dispatch_event(int id, const char* event_id) {
  // Events on known ids other than a clicked item, such as on the root or on a separator, are
  // accepted and ignored.
  if (!is_known(id)) return false;
  if (id != 0 && std::strcmp(event_id, "clicked") == 0 &&
      m_entries[id - 1].kind == TrayMenuEntry::Kind::item) {
    m_on_chosen(m_entries[id - 1].id);
  }
  return true;
}

void DBusMenu::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
  auto* self = static_cast<DBusMenu*>(self_ptr);
  const std::string_view name = method;

  if (name == "GetLayout") {
    gint32 parent = 0, depth = 0;
    const char** names = nullptr;
    // ^a&s gives an array of strings borrowed from parameters. Only the array itself is freed
    // below, after the layout has copied the names it needs.
    g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
    if (self->is_known(parent)) {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", layout_revision, self->layout(parent, depth, names)));
    } else {
      return_unknown_item(invocation, parent);
    }
    g_free(names);
  } else if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    const char** names = nullptr;
    g_variant_get(parameters, "(ai^a&s)", &ids, &names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    auto add = [&](int id) { g_variant_builder_add(&out, "(i@a{sv})", id, self->properties(id, names)); };
    // An empty id list asks for every node, root included, and the loop below then adds nothing
    // more. Unknown ids are left out without an error.
    if (g_variant_iter_n_children(ids) == 0) {
      for (int id = 0; id <= static_cast<int>(self->m_entries.size()); ++id) add(id);
    }
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      if (self->is_known(id)) add(id);
    }
    g_variant_iter_free(ids);
    g_free(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    if (!self->is_known(id)) return return_unknown_item(invocation, id);
    // Looks the one property up among all of them. The lookup returns its own reference, so the
    // built dictionary can be freed at once, and value is released after g_variant_new_variant has
    // taken its own.
    GVariant* all = self->properties(id, nullptr);
    GVariant* value = g_variant_lookup_value(all, property, nullptr);
    g_variant_unref(g_variant_ref_sink(all));
    if (!value) {
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                   "menu item %d has no property %s", id, property);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@v)", g_variant_new_variant(value)));
    g_variant_unref(value);
  } else if (name == "Event") {
    gint32 id = 0;
    const char* event_id = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    if (!self->is_known(id)) return return_unknown_item(invocation, id);
    // The caller has its answer before the choice runs: "Salir" ends the process at once.
    const std::string event = event_id;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->dispatch_event(id, event.c_str());
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    // The event ids are copied into valid for the same reason as in Event. Every event is checked
    // before the reply, which lists the unknown ids, and the known ones are dispatched only after
    // it.
    std::vector<std::pair<int, std::string>> valid;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const char* event_id = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      if (self->is_known(id)) {
        valid.emplace_back(id, event_id);
      } else {
        g_variant_builder_add(&errors, "i", id);
      }
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    for (const auto& [event_item, event] : valid) self->dispatch_event(event_item, event.c_str());
  } else if (name == "AboutToShow") {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!self->is_known(id)) return return_unknown_item(invocation, id);
    // The menu never changes, so no update is ever needed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      if (!self->is_known(id)) g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(ids);
    // updatesNeeded is always empty for the same reason. Only ids outside the menu are reported in
    // idErrors.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                                    g_variant_builder_end(&errors)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

GVariant* DBusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                                    GError** error, gpointer) {
  const std::string_view name = property;
  // Fixed answers for the read-only properties of the introspection data. Any other name fails
  // with UnknownProperty.
  if (name == "Version") return g_variant_new_uint32(protocol_version);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace orvalia::linux_port

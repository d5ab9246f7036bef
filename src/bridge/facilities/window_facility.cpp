/*
 * Performs the Window group's manage requests on a window named by label, or else on the calling
 * window. run_window_facility checks the message's shape and request type on the worker thread,
 * then posts the window lookup and the action to the main thread. There, perform_window_request
 * maps the type to a window action or to a fact. Actions answer null or their failure text, and
 * queries answer from one facts snapshot or from the monitors list. createWebview always fails as
 * not allowed.
 */
#include "window_facility.hpp"

#include <algorithm>
#include <array>

namespace orvalia {

namespace {

// The request types performed; the reader knows no others, so every other type is refused.
constexpr std::array<std::string_view, 31> performed_types = {
    "scaleFactor", "innerPosition", "outerPosition", "innerSize",   "outerSize",        "isFullscreen",
    "isMinimized", "isMaximized",   "isFocused",     "isDecorated", "isResizable",      "isMaximizable",
    "isMinimizable", "isClosable",  "isVisible",     "title",       "currentMonitor",   "primaryMonitor",
    "availableMonitors", "theme",   "maximize",      "unmaximize",  "minimize",         "unminimize",
    "show",        "hide",          "setFocus",      "toggleMaximize", "__toggleMaximize", "startDragging",
    "close"};

json position_json(const PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }
json size_json(const PhysicalSize& s) { return {{"width", s.width}, {"height", s.height}}; }

json monitor_json(const MonitorInfo& m) {
  return {{"name", m.name ? json(*m.name) : json(nullptr)},
          {"size", size_json(m.size)},
          {"position", position_json(m.position)},
          {"scaleFactor", m.scale_factor}};
}

// A missing index and an index past the end of the list both answer null rather than failing.
json monitor_at(const Monitors& monitors, const std::optional<std::size_t>& index) {
  if (!index || *index >= monitors.all.size()) return nullptr;
  return monitor_json(monitors.all[*index]);
}

// Turns an action's status into its answer: null on success, and the status's failure text
// otherwise.
Result<json> done(const Status& status) {
  if (!status) return status.error();
  return json(nullptr);
}

}  // namespace

Result<json> perform_window_request(NativeWindow& window, std::string_view type) {
  if (type == "maximize") return done(window.maximize());
  if (type == "unmaximize") return done(window.unmaximize());
  if (type == "minimize") return done(window.minimize());
  if (type == "unminimize") return done(window.unminimize());
  if (type == "show") return done(window.show());
  if (type == "hide") return done(window.hide());
  if (type == "setFocus") return done(window.focus());
  if (type == "startDragging") return done(window.start_dragging());
  if (type == "close") return done(window.close());
  if (type == "toggleMaximize" || type == "__toggleMaximize") {
    const WindowFacts facts = window.facts();
    // The drag region's double press leaves a window of fixed size alone.
    if (type == "__toggleMaximize" && !facts.resizable) return json(nullptr);
    // The toggle chooses its action from the maximized fact read just before, so repeating the
    // request flips the state each time.
    return done(facts.maximized ? window.unmaximize() : window.maximize());
  }

  // One monitors snapshot serves all three queries.
  if (type == "currentMonitor" || type == "primaryMonitor" || type == "availableMonitors") {
    const Monitors monitors = window.monitors();
    if (type == "currentMonitor") return monitor_at(monitors, monitors.current);
    if (type == "primaryMonitor") return monitor_at(monitors, monitors.primary);
    json all = json::array();
    for (const MonitorInfo& monitor : monitors.all) all.push_back(monitor_json(monitor));
    return all;
  }

  // Each query below reads one field of a single facts snapshot.
  const WindowFacts f = window.facts();
  if (type == "scaleFactor") return json(f.scale_factor);
  if (type == "innerPosition") return position_json(f.inner_position);
  if (type == "outerPosition") return position_json(f.outer_position);
  if (type == "innerSize") return size_json(f.inner_size);
  if (type == "outerSize") return size_json(f.outer_size);
  if (type == "isFullscreen") return json(f.fullscreen);
  if (type == "isMinimized") return json(f.minimized);
  if (type == "isMaximized") return json(f.maximized);
  if (type == "isFocused") return json(f.focused);
  if (type == "isDecorated") return json(f.decorated);
  if (type == "isResizable") return json(f.resizable);
  if (type == "isMaximizable") return json(f.maximizable);
  if (type == "isMinimizable") return json(f.minimizable);
  if (type == "isClosable") return json(f.closable);
  if (type == "isVisible") return json(f.visible);
  if (type == "title") return json(f.title);
  // Any theme other than dark answers "light".
  if (type == "theme") return json(f.theme == Theme::dark ? "dark" : "light");
  // A type that none of the branches above name is refused under the name that window_refusal_name
  // gives it.
  return Error{named_not_allowed_text(window_refusal_name(type))};
}

void run_window_facility(const FacilityServices& services, FacilityCall call) {
  auto cmd = read_facility_command(call.message, {"createWebview", "manage"});
  if (!cmd) return call.refuse_reading(cmd.error().text);
  if (*cmd == "createWebview") return call.fail(not_allowed_text());

  const json* data = find_member(call.message, "data");
  if (!data) return call.refuse_reading(missing_field_text("data"));
  if (!data->is_object()) return call.refuse_reading(invalid_type_text(*data, "a map"));
  auto label = read_optional_string(*data, "label");
  if (!label) return call.refuse_reading(label.error().text);
  const json* request = find_member(*data, "cmd");
  if (!request) return call.refuse_reading(missing_field_text("cmd"));
  if (!request->is_object()) return call.refuse_reading(invalid_type_text(*request, "adjacently tagged enum"));
  auto type = read_string(*request, "type");
  if (!type) return call.refuse_reading(type.error().text);
  // The type is checked before anything is posted, so an unknown type is refused as a reading
  // failure without involving the main thread.
  if (std::find(performed_types.begin(), performed_types.end(), *type) == performed_types.end()) {
    return call.refuse_reading(unknown_variant_text(*type, performed_types));
  }

  // Without a label, the request targets the window that sent the call.
  std::string target = label->value_or(call.window_label);
  // The call is moved into the task, which answers it on the main thread. A window that has closed
  // before the task runs gets the not-found failure. services.windows is captured by reference, so
  // the window table must outlive the posted task.
  services.shell.post_to_main(
      [&windows = services.windows, call = std::move(call), target = std::move(target), type = std::move(*type)] {
        Window* window = windows.find(target);
        if (!window) return call.fail(std::string(webview_not_found_text));
        auto result = perform_window_request(window->native(), type);
        if (!result) return call.fail(result.error().text);
        call.succeed(result.value());
      });
}

}  // namespace orvalia

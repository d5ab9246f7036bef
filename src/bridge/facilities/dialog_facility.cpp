/*
 * Answers the Dialog group. An askDialog message is read into message-box options and shown on the
 * main thread, modal to the calling window, and the call resolves with whether the first button
 * was chosen. The message, confirm, open and save dialogs are refused, the first two under their
 * own names.
 */
#include "dialog_facility.hpp"

#include <algorithm>

#include "window_facility.hpp"

namespace orvalia {

namespace {

constexpr std::string_view label_pair = "a tuple of size 2";

// Only A to Z are lowered, one byte at a time, so every other UTF-8 byte passes unchanged.
std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The match ignores case: "Warning" gives warning, and a missing, empty or other type such as
// "warn" gives info.
MessageBoxKind box_kind(const std::optional<std::string>& type) {
  const std::string lower = ascii_lower(type.value_or(""));
  if (lower == "error") return MessageBoxKind::error;
  if (lower == "warning") return MessageBoxKind::warning;
  return MessageBoxKind::info;
}

}  // namespace

Result<MessageBoxOptions> read_ask_dialog(const json& message, const std::string& product_name) {
  auto text = read_string(message, "message");
  if (!text) return text.error();
  auto title = read_optional_string(message, "title");
  if (!title) return title.error();
  auto type = read_optional_string(message, "type");
  if (!type) return type.error();

  MessageBoxOptions options;
  options.text = std::move(*text);
  options.title = title->value_or(product_name);
  options.kind = box_kind(*type);
  // Absent or null labels leave the buttons unset; otherwise exactly two strings are needed, so
  // ["Yes", "No"] sets the first and second button, and ["Yes"] fails with the length text.
  const json* labels = find_member(message, "buttonLabels");
  if (labels && !labels->is_null()) {
    if (!labels->is_array()) return Error{invalid_type_text(*labels, label_pair)};
    if (labels->size() != 2) return Error{invalid_length_text(labels->size(), label_pair)};
    for (const json& label : *labels) {
      if (!label.is_string()) return Error{invalid_type_text(label, "a string")};
    }
    options.first_button = (*labels)[0].get<std::string>();
    options.second_button = (*labels)[1].get<std::string>();
  }
  return options;
}

void run_dialog_facility(const FacilityServices& services, FacilityCall call) {
  auto cmd = read_facility_command(call.message,
                                   {"openDialog", "saveDialog", "messageDialog", "askDialog", "confirmDialog"});
  if (!cmd) return call.refuse_reading(cmd.error().text);
  if (*cmd == "messageDialog") return call.fail(named_not_allowed_text("dialog > message"));
  if (*cmd == "confirmDialog") return call.fail(named_not_allowed_text("dialog > confirm"));
  if (*cmd != "askDialog") return call.fail(not_allowed_text());  // open, save

  auto options = read_ask_dialog(call.message, services.config.product_name);
  if (!options) return call.refuse_reading(options.error().text);
  // The box waits for the user on the main thread's loop; no worker waits with it.
  services.shell.post_to_main([&windows = services.windows, call = std::move(call), options = std::move(*options)] {
    Window* window = windows.find(call.window_label);
    if (!window) return call.fail(std::string(webview_not_found_text));
    window->native().ask(options, [answer = call.answer](bool first) { answer.resolve(first); });
  });
}

}  // namespace orvalia

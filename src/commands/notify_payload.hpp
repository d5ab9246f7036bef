#pragma once
// Reading the payload of the page event "laravel:notify" (`DesktopNotificationPayload`): an object
// with the strings `title` and `body`, or an array of exactly these two strings.
#include <optional>
#include <string>
#include <string_view>

namespace orvalia {

struct NotifyPayload {
  std::string title;
  std::string body;
};

// Nothing when the text is malformed: not one JSON value between JSON whitespace, a member given
// twice, a field missing or of another type, an array of another length.
std::optional<NotifyPayload> read_notify_payload(std::string_view text);

}  // namespace orvalia

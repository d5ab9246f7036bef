/*
 * Answers the Notification group. Both permission queries succeed at once, and a notification
 * request is read and checked before it is passed to the notify service.
 */
#include "notification_facility.hpp"

namespace orvalia {

void run_notification_facility(const FacilityServices& services, FacilityCall call) {
  auto cmd = read_facility_command(call.message,
                                   {"notification", "requestNotificationPermission", "isNotificationPermissionGranted"});
  if (!cmd) return call.refuse_reading(cmd.error().text);
  if (*cmd == "requestNotificationPermission") return call.succeed("granted");
  if (*cmd == "isNotificationPermissionGranted") return call.succeed(true);

  // The options, the title and a string-or-absent body are all read before the service is checked.
  // A malformed message is therefore refused as a reading failure even where notifications are
  // unavailable.
  const json* options = find_member(call.message, "options");
  if (!options) return call.refuse_reading(missing_field_text("options"));
  if (!options->is_object()) return call.refuse_reading(invalid_type_text(*options, "a map"));
  auto title = read_string(*options, "title");
  if (!title) return call.refuse_reading(title.error().text);
  auto body = read_optional_string(*options, "body");
  if (!body) return call.refuse_reading(body.error().text);
  // The icon and the sound are read for their types only: the service shows neither.
  for (const char* field : {"icon", "sound"}) {
    if (auto value = read_optional_string(*options, field); !value) return call.refuse_reading(value.error().text);
  }
  if (!services.notify) return call.fail("notifications are not available");
  // A missing body is shown as an empty text.
  const Status shown = services.notify(*title, body->value_or(""));
  if (!shown) return call.fail(shown.error_text());
  call.succeed(nullptr);
}

}  // namespace orvalia

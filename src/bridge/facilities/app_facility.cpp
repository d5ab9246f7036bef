/*
 * Answers the App group: three commands return the configured version, the product name or the
 * page API version, and show and hide fail with the not-allowed text.
 */
#include "app_facility.hpp"

namespace orvalia {

void run_app_facility(const FacilityServices& services, FacilityCall call) {
  auto cmd = read_facility_command(call.message, {"getAppVersion", "getAppName", "getKovraVersion", "show", "hide"});
  if (!cmd) return call.refuse_reading(cmd.error().text);
  if (*cmd == "getAppVersion") return call.succeed(services.config.version);
  if (*cmd == "getAppName") return call.succeed(services.config.product_name);
  if (*cmd == "getKovraVersion") return call.succeed(page_api_version);
  call.fail(not_allowed_text());  // show, hide
}

}  // namespace orvalia

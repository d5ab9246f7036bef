#pragma once
// The Notification group: desktop notifications through the commands' notification service, and a
// permission that is always granted.
#include "facility_call.hpp"

namespace orvalia {

void run_notification_facility(const FacilityServices& services, FacilityCall call);

}  // namespace orvalia

#pragma once
// The App group: facts about the application.
#include "facility_call.hpp"

namespace orvalia {

// The version of the page API this bridge speaks.
inline constexpr std::string_view page_api_version = "1.8.3";

void run_app_facility(const FacilityServices& services, FacilityCall call);

}  // namespace orvalia

#pragma once
// The Dialog group: the yes/no question as a message box modal to the calling window; the other
// dialogs are refused.
#include "facility_call.hpp"

namespace orvalia {

void run_dialog_facility(const FacilityServices& services, FacilityCall call);

// The box an askDialog message asks for, or the reader's failure text.
Result<MessageBoxOptions> read_ask_dialog(const json& message, const std::string& product_name);

}  // namespace orvalia

/*
 * Joins the system's message for a code with the decimal code.
 */
#include "system_error.hpp"

namespace orvalia {

std::string system_error_text(const System& system, SystemErrorCode code) {
  return system.error_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace orvalia

#pragma once
// RFC 3339 date-time validation ("2024-05-01T12:30:00Z", "2024-05-01T12:30:00.5+02:00").
#include <string_view>

#include "../result.hpp"

namespace orvalia {

// Success, or the date parser's message naming the first part that is wrong.
Status check_rfc3339_date_time(std::string_view text);

}  // namespace orvalia

#pragma once
// Parameters handed to the Windows shell are one text that the started program splits itself;
// the Linux port splits it the same way before it starts a program.
#include <string>
#include <string_view>
#include <vector>

namespace orvalia::linux_port {

// The rules of the Windows C run time: blanks separate arguments outside double quotes; 2n
// backslashes and a quote give n backslashes and open or close quoting; 2n+1 backslashes and a
// quote give n backslashes and a literal quote; inside quotes, two quotes give one literal quote.
std::vector<std::string> split_windows_parameters(std::string_view parameters);

}  // namespace orvalia::linux_port

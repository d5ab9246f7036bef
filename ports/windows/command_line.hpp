#pragma once
// Command lines as Windows programs read them (CommandLineToArgvW and the C run-time's parser):
// the one text that CreateProcessW passes to a new process.
#include <string>
#include <string_view>
#include <vector>

namespace orvalia::windows_port {

// One argument, quoted where it has to be: blanks, tabs, double quotes or nothing at all. Inside
// quotes a double quote is escaped with a backslash and the backslashes before it, or before the
// closing quote, are doubled.
std::wstring quoted_argument(std::wstring_view argument);

// The program in double quotes (its name is read without backslash escapes), then each argument
// quoted as above, separated by single spaces.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace orvalia::windows_port

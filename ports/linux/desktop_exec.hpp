#pragma once
// The Exec line of a desktop entry, as the desktop starts it: each argument in double quotes with
// '"', '`', '$' and '\' escaped by a backslash, and every '%' doubled, since a '%' followed by a
// letter is a field code that the launcher replaces. (The key file's own escapes, such as "\\" for
// a backslash, come on top of these; GKeyFile adds and removes them.)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalia::linux_port {

//
// GLib's launchers (GNOME's session among them) look for the program of an Exec line before they
// replace "%%", so they never find a program whose path holds '%' and skip the entry. Such a
// program is started through /bin/sh, which gets the path as an argument, where "%%" is replaced.
std::string exec_line(const std::vector<std::string>& arguments);

// The arguments of an Exec line the way a launcher reads it, single quotes and backslashes outside
// quotes included; field codes stand for nothing; the /bin/sh of exec_line is left out. Nothing
// when it does not parse: an unterminated quote, or a '%' that is neither "%%" nor a field code.
std::optional<std::vector<std::string>> exec_arguments(std::string_view line);

}  // namespace orvalia::linux_port

/*
 * Handles the Shell group. Only open is performed, and every process command fails as not allowed.
 * An open call reads the path and an optional opener name, checks the name against a fixed list
 * and the path against the origin policy, and then starts either the named opener or the system's
 * default handler.
 */
#include "shell_facility.hpp"

#include <algorithm>
#include <array>

#include "../origin_policy.hpp"

namespace orvalia {

namespace {

// Only these names are accepted for `with`, and the comparison is exact and case-sensitive.
constexpr std::array<std::string_view, 11> known_openers = {
    "open", "start", "xdg-open", "gio", "gnome-open", "kde-open", "wslview", "firefox", "google-chrome", "chromium",
    "safari"};

std::string open_failure(const std::string& reason) { return "shell error: failed to open: " + reason; }

}  // namespace

std::optional<std::pair<std::string, std::vector<std::string>>> opener_command(const std::string& opener,
                                                                               const std::string& address) {
  if (opener == "start") return std::nullopt;
  // For gio, the address follows the open subcommand. Every other name runs with the address as
  // its only argument.
  if (opener == "gio") return std::pair<std::string, std::vector<std::string>>{"gio", {"open", address}};
  return std::pair<std::string, std::vector<std::string>>{opener, {address}};
}

void run_shell_facility(const FacilityServices& services, FacilityCall call) {
  auto cmd = read_facility_command(call.message, {"executeAndReturn", "execute", "stdinWrite", "killChild", "open"});
  if (!cmd) return call.refuse_reading(cmd.error().text);
  if (*cmd != "open") return call.fail(not_allowed_text());

  auto path = read_string(call.message, "path");
  if (!path) return call.refuse_reading(path.error().text);
  auto with = read_optional_string(call.message, "with");
  if (!with) return call.refuse_reading(with.error().text);

  // The opener's name first: a refused name never reaches the pattern.
  if (*with && std::find(known_openers.begin(), known_openers.end(), **with) == known_openers.end()) {
    return call.fail("unknown program name: " + **with);
  }
  // The policy runs before the starter check, so a refused path reports the policy's reason even
  // on a system with no starter.
  if (Status allowed = services.policy.check_open(*path); !allowed) return call.fail(open_failure(allowed.error_text()));
  if (!services.programs) return call.fail(open_failure("no program starter on this system"));

  // With no opener, or with start, the address goes to the default handler. Any other opener is
  // started detached.
  const auto command = *with ? opener_command(**with, *path) : std::nullopt;
  const Status opened = command ? services.programs->start_detached(command->first, command->second)
                                : services.programs->open_address(*path);
  if (!opened) return call.fail(open_failure(opened.error_text()));
  call.succeed(nullptr);
}

}  // namespace orvalia

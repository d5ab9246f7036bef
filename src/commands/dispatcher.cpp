/*
 * Maps a command name to an entry in a fixed static table, whose function binds the arguments and
 * calls one of three services. The call is then answered with the result or with the error text.
 * find scans the table for an exact name. dispatch builds an ArgumentBinder over the call's
 * arguments and runs the entry, so each command body binds its arguments in the order it asks for
 * them.
 */
#include "dispatcher.hpp"

#include <array>

#include "argument_binding.hpp"

namespace orvalia {

namespace {

// A successful status becomes JSON null, the answer for commands that return nothing.
Result<json> null_or_failure(const Status& status) {
  if (!status) return status.error();
  return json(nullptr);
}

}  // namespace

struct CommandDispatcher::Command {
  std::string_view name;
  // Binds the arguments in their order and runs the body; commands without arguments never look
  // at the argument value.
  Result<json> (*run)(CommandDispatcher& self, const ArgumentBinder& args);
};

const CommandDispatcher::Command* CommandDispatcher::find(std::string_view name) {
  // Built once, on first use; names are compared exactly and the first match wins.
  static const std::array<Command, 6> table = {{
      {"save_sanctum_token",
       [](CommandDispatcher& self, const ArgumentBinder& args) -> Result<json> {
         auto token = args.string("token");
         // A binding failure returns before the vault is touched.
         if (!token) return token.error();
         return null_or_failure(self.m_vault.save(*token));
       }},
      {"load_sanctum_token",
       [](CommandDispatcher& self, const ArgumentBinder&) -> Result<json> {
         auto token = self.m_vault.load();
         if (!token) return token.error();
         // A stored token is answered as a string, and no token as null.
         return token.value() ? json(*token.value()) : json(nullptr);
       }},
      {"clear_sanctum_token",
       [](CommandDispatcher& self, const ArgumentBinder&) -> Result<json> {
         return null_or_failure(self.m_vault.clear());
       }},
      {"show_native_notification",
       [](CommandDispatcher& self, const ArgumentBinder& args) -> Result<json> {
         auto title = args.string("title");
         // title is bound before body, so when both are missing the error names title.
         if (!title) return title.error();
         auto body = args.string("body");
         if (!body) return body.error();
         return null_or_failure(self.m_notifications.show(*title, *body));
       }},
      {"set_autostart",
       [](CommandDispatcher& self, const ArgumentBinder& args) -> Result<json> {
         auto enabled = args.boolean("enabled");
         if (!enabled) return enabled.error();
         return null_or_failure(self.m_launch_at_login.set(*enabled));
       }},
      {"get_autostart_status",
       [](CommandDispatcher& self, const ArgumentBinder&) -> Result<json> {
         auto enabled = self.m_launch_at_login.status();
         if (!enabled) return enabled.error();
         return json(*enabled);
       }},
  }};
  for (const Command& command : table) {
    // Returns a pointer into the static table, which stays valid for the whole run.
    if (command.name == name) return &command;
  }
  return nullptr;
}

CommandDispatcher::CommandDispatcher(TokenVault& vault, const Notifications& notifications,
                                     LaunchAtLogin& launch_at_login)
    : m_vault(vault), m_notifications(notifications), m_launch_at_login(launch_at_login) {}

void CommandDispatcher::dispatch(const PageCall& call) {
  const Command* command = find(call.command);
  if (!command) {
    // An unknown name is rejected with text that names it, for example "command foo not found".
    call.answer.reject("command " + call.command + " not found");
    return;
  }
  // The binder is given the table's name, which lives as long as the program, rather than the
  // call's string.
  const Result<json> result = command->run(*this, ArgumentBinder(call.args, command->name));
  if (result) call.answer.resolve(result.value());
  else call.answer.reject(result.error().text);
}

}  // namespace orvalia

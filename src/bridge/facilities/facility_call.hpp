#pragma once
// One facility call as the groups see it, and the services they reach.
#include <functional>
#include <string>

#include "../../config.hpp"
#include "../../platform.hpp"
#include "../../window.hpp"
#include "../../worker_pool.hpp"
#include "../answer_script.hpp"
#include "../page_call.hpp"
#include "facility_reader.hpp"

namespace orvalia {

class OriginPolicy;
class HttpClient;

// Hands a notification to the notification service of the application's commands.
using FacilityNotifier = std::function<Status(const std::string& title, const std::string& body)>;

// Every reference outlives the facilities. A missing optional service makes its facility fail.
struct FacilityServices {
  const Config& config;
  const OriginPolicy& policy;
  Shell& shell;             // post_to_main: windows and dialogs are main-thread work
  WindowRegistry& windows;  // main thread only
  System& system;
  WorkerPool& pool;
  ProgramStarter* programs = nullptr;
  HttpClient* http = nullptr;
  FacilityNotifier notify;
  // The longest answer an Http response may make: what the page's engine takes as one string.
  std::size_t http_answer_limit = max_script_string_length;
};

struct FacilityCall {
  std::string group;         // as the page named it
  std::string window_label;  // the calling window
  json message;
  AnswerChannel answer;

  // Answers a failure to read the message by the reading rule.
  void refuse_reading(const std::string& reader_text) const { answer.reject(facility_refusal(group, reader_text)); }
  void fail(const std::string& text) const { answer.reject(text); }
  void succeed(const json& value) const { answer.resolve(value); }
};

}  // namespace orvalia

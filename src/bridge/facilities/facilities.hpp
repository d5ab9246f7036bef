#pragma once
// The built-in facilities the native side answers: App, Window, Shell, Dialog, Notification and
// Http (the Event group belongs to the bridge itself). Each call runs as its own task on the shared
// pool and answers when it ends; window and dialog work is carried to the main thread and back.
#include <memory>
#include <string>

#include "facility_call.hpp"

namespace orvalia {

class HttpFacility;

class Facilities {
 public:
  explicit Facilities(FacilityServices services);
  ~Facilities();
  Facilities(const Facilities&) = delete;
  Facilities& operator=(const Facilities&) = delete;

  // Thread-safe. A call that the bridge admitted to the built-in facilities of `group` (as the
  // page named it), answered exactly once from a task of its own.
  void handle(PageCall call, const std::string& group);

 private:
  void run(FacilityCall call);  // worker thread

  FacilityServices m_services;
  std::unique_ptr<HttpFacility> m_http;  // holds the page's HTTP clients
};

}  // namespace orvalia

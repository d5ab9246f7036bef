/*
 * Takes admitted page calls and runs each as a task on the worker pool. There the group name picks
 * a function from a fixed table, or the Http facility, which keeps client state of its own. The
 * page's argument object is replaced by its inner message before the group reads it.
 */
#include "facilities.hpp"

#include <algorithm>
#include <iterator>

#include "app_facility.hpp"
#include "dialog_facility.hpp"
#include "http_facility.hpp"
#include "notification_facility.hpp"
#include "shell_facility.hpp"
#include "window_facility.hpp"

namespace orvalia {

Facilities::Facilities(FacilityServices services)
    : m_services(std::move(services)), m_http(std::make_unique<HttpFacility>(m_services)) {}

Facilities::~Facilities() = default;

void Facilities::handle(PageCall call, const std::string& group) {
  FacilityCall facility_call{group, std::move(call.window_label), std::move(call.args), std::move(call.answer)};
  // The task holds this, so the object must outlive every task it has spawned.
  m_services.pool.spawn([this, facility_call = std::move(facility_call)]() mutable { run(std::move(facility_call)); });
}

void Facilities::run(FacilityCall call) {
  struct Group {
    std::string_view name;
    void (*run)(const FacilityServices&, FacilityCall);
  };
  static constexpr Group groups[] = {{"App", run_app_facility},       {"Window", run_window_facility},
                                     {"Shell", run_shell_facility},   {"Dialog", run_dialog_facility},
                                     {"Notification", run_notification_facility}};
  const auto* group = std::find_if(std::begin(groups), std::end(groups), [&](const Group& g) { return g.name == call.group; });
  const bool http = call.group == "Http";
  // Event and any unknown name are refused here, before the message is looked at.
  if (group == std::end(groups) && !http) return call.fail(unanswered_group_refusal(call.group));

  // The group is read first, then the facility message the call's argument object holds.
  const auto message = call.message.find("message");
  if (message == call.message.end()) return call.refuse_reading(missing_field_text("message"));
  // The element is moved out first because assigning to call.message destroys the object that
  // `message` points into.
  json inner = std::move(*message);
  call.message = std::move(inner);
  if (http) return m_http->run(std::move(call));
  group->run(m_services, std::move(call));
}

}  // namespace orvalia

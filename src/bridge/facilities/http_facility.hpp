#pragma once
// The Http group: clients the page creates and drops, and requests made by the native side through
// the HTTP client, within the URL scope and, for form files, the file allowance.
#include "facility_call.hpp"
#include "http_client_table.hpp"

namespace orvalia {

class HttpFacility {
 public:
  // The services outlive the facility.
  explicit HttpFacility(const FacilityServices& services) : m_services(services) {}

  // Worker thread: one call whose facility message is read from `call.message`.
  void run(FacilityCall call);

 private:
  void request(const FacilityCall& call);

  const FacilityServices& m_services;
  HttpClientTable m_clients;
};

}  // namespace orvalia

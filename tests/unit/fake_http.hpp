#pragma once
// A scripted HTTP client: each URL answers as its script says (no answer, a status with headers,
// body pieces, a break after the pieces), and every request is recorded. Thread-safe.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/http_client.hpp"

namespace orvalia::testing {

struct ScriptedResponse {
  std::optional<unsigned> status;  // nothing: no response at all
  std::vector<HttpHeader> headers;
  std::vector<std::string> pieces;
  std::optional<std::string> failure;  // the client's message; after the pieces when there is a status
};

inline ScriptedResponse no_response(std::string message = "Could not resolve host") {
  return ScriptedResponse{std::nullopt, {}, {}, std::move(message)};
}
inline ScriptedResponse answer(unsigned status, std::string body = {}, std::vector<HttpHeader> headers = {}) {
  return ScriptedResponse{status, std::move(headers), body.empty() ? std::vector<std::string>{} : std::vector{body}, {}};
}

class FakeHttpClient final : public HttpClient {
 public:
  Status send(const HttpRequest& request, HttpResponseReader& reader) override {
    ScriptedResponse response = no_response("Could not resolve host: no script");
    {
      const std::lock_guard lock(m_lock);
      m_requests.push_back(request);
      if (const auto it = scripts.find(request.url); it != scripts.end()) response = it->second;
    }
    if (!response.status) return Error{*response.failure};
    HttpResponseHead head;
    head.status = *response.status;
    head.headers = response.headers;
    head.url = request.url;
    if (!reader.on_head(head)) return Status::success();
    for (const std::string& piece : response.pieces) {
      if (!reader.on_body(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()))) {
        return Status::success();
      }
    }
    if (response.failure) return Error{*response.failure};
    return Status::success();
  }

  // Forgets the scripts and the requests.
  void reset() {
    const std::lock_guard lock(m_lock);
    scripts.clear();
    m_requests.clear();
  }

  std::vector<HttpRequest> requests() const {
    const std::lock_guard lock(m_lock);
    return m_requests;
  }

  std::map<std::string, ScriptedResponse> scripts;  // by URL; set before the requests

 private:
  mutable std::mutex m_lock;  // guards m_requests and the reading of scripts
  std::vector<HttpRequest> m_requests;
};

}  // namespace orvalia::testing

#pragma once
// The updater's view of HTTP: one GET with an Accept header, answered with a
// status and the whole body, or an error text.

#include <chrono>
#include <string>
#include <string_view>

#include "json/result.hpp"

namespace tv::updater {

struct HttpRequest {
  std::string url;
  std::string accept;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

struct CurlOptions {
  std::string user_agent;
  // Extra trusted certificates (test builds only); the system's store is
  // used otherwise. Certificate checks are never turned off.
  std::string ca_file;
  std::chrono::milliseconds connect_timeout{10'000};
  // A transfer slower than one byte per second for this long is abandoned.
  std::chrono::seconds stall_timeout{30};
};

// Whether text is a readable URL with the https scheme.
bool is_https_url(std::string_view url);

// HTTPS only, for the first request and for every redirect.
class CurlClient : public HttpClient {
 public:
  explicit CurlClient(CurlOptions options);
  Result<HttpResponse> get(const HttpRequest& request) override;

 private:
  CurlOptions options_;
};

}  // namespace tv::updater

#pragma once
// The updater's view of HTTP: one GET with an Accept header, answered with a
// status and the whole body, or an error text.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/result.hpp"

namespace tv::updater {

// Far above any real release manifest and any real package: past these a
// server is sending something else, and it is refused before it fills memory.
inline constexpr std::size_t kManifestSizeLimit = std::size_t{1} << 20;
inline constexpr std::size_t kPackageSizeLimit = std::size_t{512} << 20;
// The whole check, and the whole download, redirects included: a server that
// keeps a transfer alive with a byte now and then cannot hold it open.
inline constexpr std::chrono::milliseconds kCheckTimeLimit = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kDownloadTimeLimit = std::chrono::minutes(10);

struct HttpRequest {
  std::string url;
  std::string accept;
  // What the body is, as the texts of the limits below name it.
  std::string what = "answer";
  // The most body bytes taken, counted as they are after content decoding.
  std::size_t max_body = kManifestSizeLimit;
  // The longest the whole request may take, redirects included.
  std::chrono::milliseconds time_limit = kCheckTimeLimit;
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

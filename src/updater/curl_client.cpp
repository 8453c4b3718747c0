#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "json/amounts.hpp"
#include "updater/http.hpp"

namespace tv::updater {

namespace {

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Sink {
  std::string* body;
  std::size_t max_body;
  bool too_large = false;
};

// The library hands over the body as it is after content decoding, so a small
// compressed body that unpacks to a large one is counted at its full size.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (n > sink->max_body - sink->body->size()) {
    sink->too_large = true;
    return 0;
  }
  sink->body->append(data, n);
  return n;
}

std::string duration_text(std::chrono::milliseconds time) {
  auto counted = [](long long n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  long long ms = time.count();
  if (ms >= 60'000 && ms % 60'000 == 0) return counted(ms / 60'000, "minute");
  if (ms >= 1000 && ms % 1000 == 0) return counted(ms / 1000, "second");
  return counted(ms, "millisecond");
}

}  // namespace

CurlClient::CurlClient(CurlOptions options) : options_(std::move(options)) {}

Result<HttpResponse> CurlClient::get(const HttpRequest& request) {
  if (!curl_ready()) return err("The HTTP library could not be initialised.");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return err("The HTTP library could not start a request.");
  std::string accept = "Accept: " + request.accept;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, accept.c_str()), curl_slist_free_all);
  if (!headers) return err("The HTTP library could not start a request.");

  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  // The manifest itself is not signed: TLS is all that protects it, so
  // neither the request nor any redirect may leave https. Redirects are
  // followed here rather than by the library, so that one away from https is
  // named as such.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  if (!options_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);

  constexpr int kMaxRedirects = 10;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + request.time_limit;
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    auto too_slow = [&] {
      return err("The update server took too long to answer: the " + request.what + " from " +
                 url + " did not arrive within " + duration_text(request.time_limit) + ".");
    };
    // Rounded up, so that the library's time-out comes at the deadline and is
    // told apart from its other time-outs below (its clock starts a little
    // later than ours and counts whole milliseconds, so it may still end up
    // to a few milliseconds short of the deadline by ours).
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return too_slow();
    HttpResponse response;
    Sink sink{&response.body, request.max_body};
    error[0] = '\0';
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    CURLcode rc = curl_easy_perform(c);
    if (sink.too_large)
      return err("The " + request.what + " from " + url + " was refused: it is larger than " +
                 amount_text(request.max_body) + ".");
    constexpr auto kClockSlack = std::chrono::milliseconds(100);
    if (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() + kClockSlack >= deadline) return too_slow();
    if (rc != CURLE_OK) {
      std::string why = error[0] ? error : curl_easy_strerror(rc);
      return err("The update request to " + url + " failed: " + why);
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    if (response.status < 300 || response.status > 399 || !location) return response;
    std::string next = location;
    if (!is_https_url(next))
      return err("The update server redirected to an address that is not HTTPS: " + next);
    if (hop == kMaxRedirects)
      return err("The update request to " + request.url + " failed: more than " +
                 std::to_string(kMaxRedirects) + " redirects.");
    url = std::move(next);
  }
}

}  // namespace tv::updater

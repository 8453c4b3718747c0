#include <curl/curl.h>

#include <memory>

#include "updater/http.hpp"

namespace tv::updater {

namespace {

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  body->append(data, size * count);
  return size * count;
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
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    HttpResponse response;
    error[0] = '\0';
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
    CURLcode rc = curl_easy_perform(c);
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

/*
 * Uses libcurl's URL API to judge whether text is an https URL. Both functions parse the text into
 * a CURLU handle, which a unique_ptr frees through curl_url_cleanup, and then read the scheme
 * back. is_https_url answers only yes or no, while check_https_url turns each failure into a
 * message that names what was checked.
 */
#include <curl/curl.h>

#include <memory>
#include <optional>

#include "updater/updater.hpp"

namespace tv::updater {

namespace {

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The scheme of a readable URL, lower case, or nothing.
std::optional<std::string> scheme_of(const Url& u) {
  char* scheme = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  // curl hands out its own copy of the scheme. It is copied into a std::string and then released
  // with curl_free.
  std::string s = scheme;
  curl_free(scheme);
  return s;
}

}  // namespace

bool is_https_url(std::string_view url) {
  Url u(curl_url(), curl_url_cleanup);
  if (!u) return false;
  std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  // When scheme_of gives nothing, the optional compares unequal to "https", so the answer is
  // false.
  return scheme_of(u) == "https";
}

Result<void> check_https_url(std::string_view url, std::string_view what) {
  Url u(curl_url(), curl_url_cleanup);
  if (!u) return err("Out of memory while reading a URL.");
  // The view is copied so that curl gets a NUL-terminated string.
  std::string text(url);
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
    return err("The " + std::string(what) + " `" + text +
               "` is not a URL: " + curl_url_strerror(rc) + ".");
  auto s = scheme_of(u);
  if (!s) return err("The " + std::string(what) + " `" + text + "` has no scheme.");
  if (*s != "https")
    return err("The " + std::string(what) + " `" + text + "` is refused: only https is allowed.");
  return {};
}

}  // namespace tv::updater

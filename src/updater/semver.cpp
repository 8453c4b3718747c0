/*
 * Parses MAJOR.MINOR.PATCH text with optional "-pre" and "+build" parts into a Version, and orders
 * two Versions. parse_version peels off the build part at the first '+', then the pre-release at
 * the first '-' of what is left, then needs exactly three numeric core parts. compare goes through
 * major, minor, patch and the pre-release identifiers in turn, and never looks at build.
 */
#include "updater/semver.hpp"

#include <algorithm>

namespace tv::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// A numeric part: digits only, no leading zero, no overflow.
bool read_number(std::string_view s, std::uint64_t& out) {
  // "0" is accepted; "01", "" and "1a" are not.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying that v*10+d cannot pass UINT64_MAX, so "18446744073709551616" is
    // rejected instead of wrapping.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

// Empty parts are kept: "1..2" gives {"1", "", "2"} and "" gives {""}, which lets callers reject
// empty identifiers.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool valid_identifiers(std::string_view s, bool numeric_rule) {
  for (auto id : split(s, '.')) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return false;
    // Leading zeros are forbidden only in numeric pre-release identifiers: "01" fails there but
    // passes in build metadata, and "0a" passes both.
    if (numeric_rule && id.size() > 1 && id[0] == '0' && all_digits(id)) return false;
  }
  return true;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  auto bad = [&] { return err("`" + std::string(text) + "` is not a semantic version"); };
  Version v;
  std::string_view rest = text;
  // The '+' is split off first, so a hyphen in build metadata, as in "1.0.0+build-5", is not taken
  // for a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(build, false)) return bad();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first dash starts the pre-release, so "1.0.0-rc-1" gives the single identifier
  // "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return bad();
    for (auto id : split(pre, '.')) v.pre.emplace_back(id);
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3 || !read_number(core[0], v.major) || !read_number(core[1], v.minor) ||
      !read_number(core[2], v.patch))
    return bad();
  return v;
}

namespace {

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // No leading zeros, so the longer is the greater number.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below an alphanumeric one, so "1" < "alpha".
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release is lower than its release.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // When the shared identifiers are equal, the longer list is greater: "alpha" < "alpha.1".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace tv::updater

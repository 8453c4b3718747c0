#pragma once
// The switch CLI families the application knows. The order is fixed: the
// first three are the writable Cisco dialects whose parsers are verified.

#include <array>
#include <cstdint>
#include <string_view>

#include "json/reader.hpp"

namespace tv::config {

enum class Dialect : std::uint8_t {
  cisco_cbs,
  cisco_cbs_lite,
  cisco_sg300,
  aruba_aos_s,
  aruba_aos_cx,
  netgear_fastpath,
  extreme_exos,
  extreme_voss,
  ubiquiti_edgeswitch,
  ubiquiti_unifi,
};

inline constexpr std::array<std::string_view, 10> kDialectIds = {
    "cisco-cbs",         "cisco-cbs-lite", "cisco-sg300",  "aruba-aos-s",
    "aruba-aos-cx",      "netgear-fastpath", "extreme-exos", "extreme-voss",
    "ubiquiti-edgeswitch", "ubiquiti-unifi",
};

inline constexpr std::string_view kWriteUnsupportedMessage =
    "Writing configuration is available for Cisco Catalyst 1300, CBS and SG300/SG350 so far. "
    "Other switches are read-only for now.";

constexpr std::uint8_t dialect_position(Dialect d) { return static_cast<std::uint8_t>(d); }
constexpr bool is_writable(Dialect d) { return dialect_position(d) < 3; }
constexpr bool parsers_verified(Dialect d) { return is_writable(d); }
constexpr std::string_view dialect_id(Dialect d) { return kDialectIds[dialect_position(d)]; }

// The dialect whose id is exactly `id`, or the unknown-variant error.
Result<Dialect> dialect_from_name(std::string_view id);
// A dialect from JSON: its id as a string, or a one-key object {id: null}.
Result<Dialect> parse_dialect(const json::Json& v);

}  // namespace tv::config

template <>
struct tv::json::Reader<tv::config::Dialect> {
  static Result<tv::config::Dialect> read(const Json& v) { return tv::config::parse_dialect(v); }
};

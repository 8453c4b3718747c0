#pragma once
// Reading typed records out of a parsed JSON value, with the error texts the
// page shows word for word. Every command argument goes through here.
//
// Objects hold their keys in ascending byte order (nlohmann::json keeps the
// last of a repeated key), and records visit them in that order, so the first
// failing key in that order is the one reported.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"

namespace tv::json {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// What was found, as the first placeholder of "invalid type" and
// "invalid value": null, boolean `true`, integer `-1`, floating point `10.0`,
// string "a\"b", sequence, map.
std::string describe(const Json& found);

// The shortest text that reads back as the same double, in plain decimal
// notation, with ".0" added to whole values.
std::string format_float(double value);

// A string in double quotes with quotes, backslashes and control characters
// escaped.
std::string quote(std::string_view text);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

Error invalid_type(const Json& found, std::string_view expected);
Error invalid_value(const Json& found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error missing_field(std::string_view key);
Error unknown_variant(std::string_view found, std::string_view expected);

Result<std::string> read_string(const Json& v);
Result<bool> read_bool(const Json& v);
// A whole number from 0 to max; `expected` is the type's name ("u16").
Result<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view expected);
Result<std::uint8_t> read_u8(const Json& v);
Result<std::uint16_t> read_u16(const Json& v);
Result<std::uint32_t> read_u32(const Json& v);

// A member of a closed set of ids: a JSON string holding an id, or an object
// with exactly one key (the id) whose value is null. Returns the id's index.
Result<std::size_t> read_unit_variant(const Json& v, std::span<const std::string_view> ids);

// Per-type readers. Records specialise Reader<T> next to their definition.
template <class T>
struct Reader;

template <>
struct Reader<std::string> {
  static Result<std::string> read(const Json& v) { return read_string(v); }
};
template <>
struct Reader<bool> {
  static Result<bool> read(const Json& v) { return read_bool(v); }
};
template <>
struct Reader<std::uint8_t> {
  static Result<std::uint8_t> read(const Json& v) { return read_u8(v); }
};
template <>
struct Reader<std::uint16_t> {
  static Result<std::uint16_t> read(const Json& v) { return read_u16(v); }
};
template <>
struct Reader<std::uint32_t> {
  static Result<std::uint32_t> read(const Json& v) { return read_u32(v); }
};

// Optional values: null reads as absent.
template <class T>
struct Reader<std::optional<T>> {
  static Result<std::optional<T>> read(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto r = Reader<T>::read(v);
    if (!r) return std::move(r).take_error();
    return std::optional<T>{std::move(r).value()};
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static Result<std::vector<T>> read(const Json& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto r = Reader<T>::read(item);
      if (!r) return std::move(r).take_error();
      out.push_back(std::move(r).value());
    }
    return out;
  }
};

template <class T>
struct Reader<std::map<std::string, T>> {
  static Result<std::map<std::string, T>> read(const Json& v) {
    if (!v.is_object()) return invalid_type(v, "a map");
    std::map<std::string, T> out;
    for (const auto& [key, value] : v.items()) {
      auto r = Reader<T>::read(value);
      if (!r) return std::move(r).take_error();
      out.emplace_hint(out.end(), key, std::move(r).value());
    }
    return out;
  }
};

template <class T>
Result<T> read(const Json& v) {
  return Reader<T>::read(v);
}

// One field of a record: its key, whether a missing key is an error, and the
// reader that stores the value. A field that is not required and is missing
// keeps whatever the destination already holds (its default).
struct Field {
  std::string_view key;
  bool required = false;
  std::function<Result<void>(const Json&)> read;
};

enum class Presence { optional, required };

template <class T>
Field field(std::string_view key, T& dst, Presence presence = Presence::optional) {
  return Field{key, presence == Presence::required, [&dst](const Json& v) -> Result<void> {
                 auto r = Reader<T>::read(v);
                 if (!r) return std::move(r).take_error();
                 dst = std::move(r).value();
                 return {};
               }};
}

// Reads a record named `name` ("Vlan" gives "struct Vlan") from an object
// (by key, unknown keys skipped unread, required fields checked afterwards in
// declared order) or from an array (element i is field i, a short array
// leaves later fields at their defaults unless one is required, a long one is
// refused after its elements are read).
Result<void> read_record(const Json& v, std::string_view name, std::span<const Field> fields);

// Writes compact JSON text, replacing invalid UTF-8 rather than failing:
// the text nlohmann's dump() gives with error_handler_t::replace, written in
// one pass over each string, so a read of many megabytes is not held up by
// its serialisation.
std::string dump(const OJson& v);
// The same text, appended to `out`.
void dump_into(std::string& out, const OJson& v);
// A JSON string literal of `text`, appended to `out`: quotes, backslashes and
// control characters escaped, everything else kept, each ill-formed UTF-8
// sequence written as U+FFFD.
void append_string(std::string& out, std::string_view text);

}  // namespace tv::json

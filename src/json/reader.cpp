/*
 * Turns parsed JSON values into typed results and builds the user-facing error sentences those
 * reads produce. The read_* functions check a value's JSON type and range; on failure they pass
 * the value to invalid_type or invalid_value, which render it through describe, and describe uses
 * format_float for doubles and quote for strings. read_unit_variant and read_record match keys
 * against id or field lists the caller supplies, with one_of naming the accepted ids. No state is
 * kept between calls; read_record writes only through the Field readers it is given.
 */
#include "json/reader.hpp"

#include <charconv>
#include <cstdio>
#include <limits>

namespace tv::json {

std::string format_float(double value) {
  char buf[64];
  // Without a precision argument, std::to_chars in scientific form writes the shortest digits that
  // read back as the same double, so only the decimal point has to move afterwards.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  auto e = sci.find('e');
  // Infinity and NaN have no exponent; buf still starts at any minus sign, so the sign is kept.
  if (e == std::string_view::npos) return std::string(buf, res.ptr);  // inf or nan
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  auto exp_text = sci.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // Examples: 1234.5 gives "1.2345e+03", digits "12345", point 4, output "1234.5"; 10.0 gives
  // "1e+01", point 2 past one digit, output "10.0"; 0.001 gives "1e-03", point -2, output "0.001".
  const long point = static_cast<long>(exponent) + 1;  // digits before the point
  const long n = static_cast<long>(digits.size());
  if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    out += ".0";
  } else if (point > 0) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  }
  return out;
}

namespace {

// Decodes one UTF-8 scalar at s[i]; JSON text is already valid UTF-8.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte alone and continuation bytes are not checked; a sequence
  // that would run past the end is taken as its lead byte alone, so i always advances and stays
  // within s.
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + static_cast<std::size_t>(len) > s.size()) len = 1;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<std::size_t>(len);
  return c;
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t c = next_scalar(text, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe(const Json& found) {
  switch (found.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(found.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(found.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_float(found.get<double>()) + "`";
    case Json::value_t::string: return "string " + quote(found.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "null";
}

std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2)
    return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  // With three or more names there is no "or" before the last one.
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "`";
    out += names[i];
    out += "`";
  }
  return out;
}

// Each builder fills a fixed template, e.g. invalid_type on -1 expecting "a string" gives "invalid
// type: integer `-1`, expected a string".
Error invalid_type(const Json& found, std::string_view expected) {
  return err("invalid type: " + describe(found) + ", expected " + std::string(expected));
}
Error invalid_value(const Json& found, std::string_view expected) {
  return err("invalid value: " + describe(found) + ", expected " + std::string(expected));
}
Error invalid_length(std::size_t length, std::string_view expected) {
  return err("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}
Error missing_field(std::string_view key) {
  return err("missing field `" + std::string(key) + "`");
}
Error unknown_variant(std::string_view found, std::string_view expected) {
  return err("unknown variant `" + std::string(found) + "`, expected " + std::string(expected));
}

Result<std::string> read_string(const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get_ref<const std::string&>();
}

Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

Result<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view expected) {
  // A whole number may be stored as unsigned or as signed, so both kinds are range-checked. A
  // negative signed value fails as an invalid value ("invalid value: integer `-1`, expected u8");
  // a float or any other type fails as an invalid type.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) return invalid_value(v, expected);
    return n;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > max) return invalid_value(v, expected);
    return static_cast<std::uint64_t>(n);
  }
  return invalid_type(v, expected);
}

Result<std::uint8_t> read_u8(const Json& v) {
  // The narrowing cast below loses no bits, because read_unsigned has already refused anything
  // above the type's maximum.
  auto r = read_unsigned(v, std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!r) return std::move(r).take_error();
  return static_cast<std::uint8_t>(*r);
}
Result<std::uint16_t> read_u16(const Json& v) {
  auto r = read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!r) return std::move(r).take_error();
  return static_cast<std::uint16_t>(*r);
}
Result<std::uint32_t> read_u32(const Json& v) {
  auto r = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!r) return std::move(r).take_error();
  return static_cast<std::uint32_t>(*r);
}

namespace {

Result<std::size_t> variant_index(std::string_view id, std::span<const std::string_view> ids) {
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i].size() == id.size() && ids[i] == id) return i;
  return unknown_variant(id, one_of(ids));
}

}  // namespace

Result<std::size_t> read_unit_variant(const Json& v, std::span<const std::string_view> ids) {
  if (v.is_string()) return variant_index(v.get_ref<const std::string&>(), ids);
  if (v.is_object()) {
    // {"a": null} selects id "a". An unknown key is reported before its value is examined, and a
    // non-null value fails as "expected unit".
    if (v.size() != 1) return invalid_value(v, "map with a single key");
    auto it = v.begin();
    auto index = variant_index(it.key(), ids);
    if (!index) return index;
    if (!it.value().is_null()) return invalid_type(it.value(), "unit");
    return index;
  }
  return invalid_type(v, "string or map");
}

Result<void> read_record(const Json& v, std::string_view name, std::span<const Field> fields) {
  if (v.is_object()) {
    // Field keys are few; a linear scan per object key beats building an index.
    std::vector<bool> seen(fields.size(), false);
    // Each key matches at most one field, and keys that match no field are skipped unread. The
    // first reader that fails ends the whole record.
    for (const auto& [key, value] : v.items()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key.size() == key.size() && fields[i].key == key) {
          seen[i] = true;
          TV_TRY(fields[i].read(value));
          break;
        }
      }
    }
    // Required fields are checked only after every present key has been read, so a bad value is
    // reported ahead of a missing field.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen[i]) return missing_field(fields[i].key);
    return {};
  }
  if (v.is_array()) {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < n) {
        TV_TRY(fields[i].read(v[i]));
      } else if (fields[i].required) {
        return invalid_length(i, "struct " + std::string(name) + " with " +
                                     std::to_string(fields.size()) + " elements");
      }
    }
    // Excess elements are refused only after the first fields.size() elements have been stored, so
    // those writes remain when this fails.
    if (n > fields.size()) return invalid_length(n, "fewer elements in array");
    return {};
  }
  return invalid_type(v, "struct " + std::string(name));
}

}  // namespace tv::json

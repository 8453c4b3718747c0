/*
 * Serialises an ordered JSON value to compact text. dump_into recurses through objects and arrays
 * in their stored order, writes strings with append_string and integers with std::to_chars, and
 * leaves other types to the library's dump with invalid UTF-8 replaced. append_string copies
 * unescaped bytes in runs and stops only at bytes the kSpecial table marks.
 */
#include <charconv>
#include <cstdint>

#include "json/reader.hpp"
#include "json/utf8.hpp"

namespace tv::json {

namespace {

// Bytes that cannot be copied as they are: control characters, the quote,
// the backslash, and every non-ASCII byte (checked as UTF-8).
constexpr auto kSpecial = [] {
  struct Table {
    bool at[256] = {};
  } t;
  for (int c = 0; c < 0x20; ++c) t.at[c] = true;
  t.at[static_cast<unsigned char>('"')] = true;
  t.at[static_cast<unsigned char>('\\')] = true;
  for (int c = 0x80; c < 0x100; ++c) t.at[c] = true;
  return t;
}();

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: {
      static const char hex[] = "0123456789abcdef";
      const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(u, sizeof u);
    }
  }
}

template <class T>
void append_number(std::string& out, T n) {
  // 24 bytes hold the longest 64-bit integer text, which is 20 characters.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

}  // namespace

void append_string(std::string& out, std::string_view s) {
  // Switch output escapes about one byte in twenty (the line ends).
  out.reserve(out.size() + s.size() + s.size() / 8 + 2);
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  // run marks the first byte not yet copied; each special byte first flushes the bytes before it.
  std::size_t i = 0, run = 0;
  const std::size_t n = s.size();
  while (i < n) {
    if (!kSpecial.at[p[i]]) {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (p[i] < 0x80) {
      append_escape(out, p[i]);
      ++i;
    } else {
      std::size_t start = i;
      char32_t c = utf8::next(s, i);
      std::string_view seq = s.substr(start, i - start);
      // A well-formed sequence, including an encoded U+FFFD, is copied unchanged; each ill-formed
      // prefix becomes the three bytes of U+FFFD.
      out.append(c == 0xFFFD && seq != kReplacement ? kReplacement : seq);
    }
    run = i;
  }
  out.append(s.data() + run, n - run);
  out += '"';
}

void dump_into(std::string& out, const OJson& v) {
  switch (v.type()) {
    case OJson::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        append_string(out, it.key());
        out += ':';
        dump_into(out, it.value());
      }
      out += '}';
      return;
    }
    case OJson::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        dump_into(out, item);
      }
      out += ']';
      return;
    }
    case OJson::value_t::string:
      append_string(out, v.get_ref<const std::string&>());
      return;
    case OJson::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case OJson::value_t::null:
      out += "null";
      return;
    case OJson::value_t::number_integer:
      append_number(out, v.get<std::int64_t>());
      return;
    case OJson::value_t::number_unsigned:
      append_number(out, v.get<std::uint64_t>());
      return;
    // This covers floating point, binary and discarded values.
    default:
      // Floating point and the rest: the library's own text.
      out += v.dump(-1, ' ', false, OJson::error_handler_t::replace);
      return;
  }
}

std::string dump(const OJson& v) {
  std::string out;
  dump_into(out, v);
  return out;
}

}  // namespace tv::json

/*
 * Validates, decodes and cuts UTF-8 without failing on bad input. lead_length gives a lead byte's
 * sequence length and its second-byte range, sequence_length checks a whole sequence against
 * these, and cut_tail finds an unfinished sequence at the end of a buffer; the public functions
 * build on these three. Ill-formed input becomes U+FFFD one maximal invalid prefix at a time.
 * StreamDecoder alone keeps state: up to three bytes carried from one decode call to the next,
 * which finish releases.
 */
#include "json/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tv::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";

unsigned char byte_at(std::string_view s, std::size_t k) { return static_cast<unsigned char>(s[k]); }

// Length of the sequence that byte `b` starts (1 for ASCII), 0 for a byte
// that starts none; `lo` and `hi` bound the byte after it.
std::size_t lead_length(unsigned char b, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  // The narrowed second-byte ranges refuse overlong forms (E0, F0), surrogates (ED) and values
  // above U+10FFFF (F4). C0, C1, F5 to FF and lone continuation bytes start no sequence.
  if (b >= 0xE0 && b <= 0xEF) {
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    return 4;
  }
  return 0;
}

// Length of the well-formed sequence at bytes[i], or 0 with `bad` set to the
// length of the maximal invalid prefix.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  // Precondition: i < s.size(). bad counts the lead byte plus each continuation byte accepted so
  // far; e.g. E2 82 41 fails at 41 with bad 2, so 41 is decoded afresh.
  bad = 1;
  unsigned char lo, hi;
  const std::size_t len = lead_length(byte_at(s, i), lo, hi);
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char c = byte_at(s, i + k);
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    if (c < l || c > h) return 0;
    bad = k + 1;
  }
  return len;
}

// How many bytes at the end of `s` begin a well-formed sequence that the
// next bytes could still complete (0 to 3).
std::size_t cut_tail(std::string_view s) {
  const std::size_t n = s.size();
  // Continuation bytes are skipped back to the lead. E.g. "a" E2 82 stops two bytes into a
  // three-byte sequence whose second byte fits, giving 2. A finished sequence, an ASCII byte, an
  // out-of-range second byte or three continuation bytes give 0.
  for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
    const unsigned char b = byte_at(s, n - k);
    if (b >= 0x80 && b <= 0xBF) continue;
    unsigned char lo, hi;
    const std::size_t len = lead_length(b, lo, hi);
    if (len <= k) return 0;
    if (k >= 2 && (byte_at(s, n - k + 1) < lo || byte_at(s, n - k + 1) > hi)) return 0;
    return k;
  }
  return 0;
}

}  // namespace

bool valid(std::string_view bytes) {
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    // Eight ASCII bytes at a time.
    if (bytes.size() - i >= 8) {
      // memcpy reads eight bytes with no alignment requirement; the mask tests each byte's high
      // bit at once.
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

char32_t next(std::string_view s, std::size_t& i) {
  std::size_t bad = 0;
  const std::size_t n = sequence_length(s, i, bad);
  if (n == 0) {
    i += bad;
    return kReplacement;
  }
  const auto b = static_cast<unsigned char>(s[i]);
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  i += n;
  return c;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Copy runs of ASCII at once; they are the common case for switch output.
    std::size_t j = i;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
    out.append(bytes.substr(i, j - i));
    i = j;
    if (i >= bytes.size()) break;
    std::size_t start = i;
    char32_t c = next(bytes, i);
    // next also returns U+FFFD for a real encoded U+FFFD; only a three-byte EF BF BD is that
    // character, so it is copied.
    if (c == kReplacement && !(i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
      append(out, kReplacement);
    else
      out.append(bytes.substr(start, i - start));
  }
  return out;
}

std::string StreamDecoder::decode(std::string piece) {
  std::string out;
  std::string_view rest = piece;
  const bool nothing_held = held_size_ == 0;
  if (!nothing_held) {
    unsigned char lo, hi;
    const std::size_t len = lead_length(static_cast<unsigned char>(held_[0]), lo, hi);
    std::size_t used = 0;
    bool broken = false;
    // New bytes are taken until the held sequence is complete, the piece runs out, or a byte is
    // out of range. A byte out of range is not counted in used, so it stays in rest and is decoded
    // again.
    for (; held_size_ + used < len && used < rest.size(); ++used) {
      const unsigned char c = byte_at(rest, used);
      const bool second = held_size_ + used == 1;
      if (c < (second ? lo : 0x80) || c > (second ? hi : 0xBF)) {
        broken = true;
        break;
      }
    }
    // Still unfinished, e.g. held E2 and a piece holding only 82: both are kept and nothing is
    // returned yet.
    if (!broken && held_size_ + used < len) {
      std::memcpy(held_ + held_size_, rest.data(), used);
      held_size_ += used;
      return out;
    }
    // What was held, with what this piece added, is either a whole sequence
    // or the maximal invalid prefix of one.
    if (broken) {
      // The held bytes and those accepted from this piece form a single invalid prefix, hence a
      // single U+FFFD.
      out = kReplacementText;
    } else {
      out.assign(held_, held_size_);
      out.append(rest.substr(0, used));
    }
    held_size_ = 0;
    rest.remove_prefix(used);
  }
  const std::size_t tail = cut_tail(rest);
  const std::string_view body = rest.substr(0, rest.size() - tail);
  // The tail is copied out before piece may be resized and returned below.
  std::memcpy(held_, body.data() + body.size(), tail);
  held_size_ = tail;
  const bool whole = valid(body);
  if (nothing_held) {
    if (!whole) return lossy(body);
    // The piece's own buffer is returned, minus the held tail.
    piece.resize(body.size());
    return piece;
  }
  if (whole)
    out.append(body);
  else
    out += lossy(body);
  return out;
}

std::string StreamDecoder::finish() {
  // Held bytes are an unfinished prefix that no further bytes will complete, so they count as one
  // ill-formed sequence.
  if (held_size_ == 0) return {};
  held_size_ = 0;
  return std::string(kReplacementText);
}

bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    // An ill-formed sequence decodes to U+FFFD, which is not white space, so trimming stops there.
    if (!is_white_space(next(text, j))) break;
    i = j;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  // Walk forward, remembering where the last non-space scalar ended.
  std::size_t i = 0, end = 0;
  while (i < text.size()) {
    char32_t c = next(text, i);
    // end is the byte offset just past the last non-space scalar; text that is all white space
    // leaves it at 0 and gives an empty view.
    if (!is_white_space(c)) end = i;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::size_t count_scalars(std::string_view text) {
  std::size_t i = 0, n = 0;
  while (i < text.size()) {
    next(text, i);
    ++n;
  }
  return n;
}

std::string_view take_scalars(std::string_view text, std::size_t limit) {
  std::size_t i = 0, n = 0;
  while (i < text.size() && n < limit) {
    next(text, i);
    ++n;
  }
  // i always lands on a boundary that next chose, so the prefix never splits a sequence.
  return text.substr(0, i);
}

}  // namespace tv::utf8

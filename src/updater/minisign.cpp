/*
 * Reads minisign public keys and signature files, each given as Base64 of the whole file, and
 * checks data against them with libsodium. Every input goes through decode_file and lines_of, and
 * then each payload line is decoded again and checked by its size and its two-byte algorithm tag.
 * verify_signature works in a fixed order: key id, then the signature over the data (raw, or over
 * its BLAKE2b hash), then the global signature over the signature bytes plus the trusted comment,
 * and last the optional version field. sodium_ready makes sure libsodium is set up before any
 * verification.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace tv::updater {

namespace {

// The untrusted prefix has no trailing space. The trusted one includes its space, so everything
// after it is exactly the comment text that the global signature covers.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // A function-local static, so sodium_init runs once even across threads, and its result is kept;
  // a failed start stays failed for the life of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Base64 holds 3 bytes in every 4 characters, and the extra 3 leave room for a partial last
  // group: 56 characters give 45 bytes of room for at most 42 decoded.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Decoding counts as good only when every character was used, because end must reach the text's
  // end; with no ignore set, a stray space or newline makes it fail.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Splits a file into lines; a carriage return before a line feed is dropped
// and a final line feed ends the last line rather than starting another.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // For example, "a\r\nb\n" gives {"a", "b"}, "a\n\n" gives {"a", ""}, and empty text gives no
  // lines.
  while (!text.empty()) {
    auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

std::optional<std::string> decode_file(std::string_view base64_file) {
  auto bytes = base64_decode(base64_file);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Walks the bytes from last to first, so the bytes 01 02 ... 08 print as "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out += hex[*it >> 4];
    out += hex[*it & 15];
  }
  return out;
}

Result<PublicKey> decode_public_key(std::string_view base64_file) {
  auto bad = [](std::string_view why) {
    return err("The update public key is not a minisign public key: " + std::string(why) + ".");
  };
  auto file = decode_file(base64_file);
  if (!file) return bad("it is not Base64 text");
  auto lines = lines_of(*file);
  // Exactly two lines. A final line feed is allowed by lines_of, but an extra blank line makes
  // three and is rejected.
  if (lines.size() != 2 || lines[0].substr(0, kUntrusted.size()) != kUntrusted)
    return bad("it does not hold a comment line and a key line");
  auto raw = base64_decode(lines[1]);
  // 42 bytes are a 2-byte algorithm tag, an 8-byte key id and a 32-byte key, matching the copies
  // at offsets 2 and 10.
  if (!raw || raw->size() != 42) return bad("its key line is malformed");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return bad("it is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<void> verify_signature(const PublicKey& key, std::string_view data,
                              std::string_view base64_signature_file,
                              std::optional<std::string_view> expected_version) {
  auto bad = [](std::string_view why) {
    return err("The update's signature does not verify: " + std::string(why) + ".");
  };
  if (!sodium_ready()) return err("The signature library could not be initialised.");
  auto file = decode_file(base64_signature_file);
  if (!file) return bad("the signature is not Base64 text");
  auto lines = lines_of(*file);
  // The four lines are: untrusted comment, data signature, trusted comment and global signature.
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return bad("the signature file is malformed");
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes are a 2-byte tag, an 8-byte key id and a crypto_sign_BYTES (64-byte) signature. The
  // global line is a bare signature of that size.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return bad("the signature file is malformed");

  // "ED" means the data was hashed with BLAKE2b first and the hash was signed; "Ed" means the raw
  // data was signed.
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return bad("the signature algorithm is unknown");
  std::array<std::uint8_t, 8> id{};
  std::memcpy(id.data(), sig->data() + 2, 8);
  // A different key id is reported before any cryptography runs, with both ids in minisign's
  // printed form.
  if (id != key.key_id)
    return bad("it was made with another key (" + key_id_text(id) + ", expected " +
               key_id_text(key.key_id) + ")");
  const std::uint8_t* signature = sig->data() + 10;

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  int checked;
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    // An unkeyed hash at crypto_generichash_BYTES_MAX length (64 bytes), so it matches the
    // BLAKE2b-512 hash that the "ED" form signs.
    crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature, bytes, data.size(), key.key.data());
  }
  if (checked != 0) return bad("the package does not match its signature");

  std::string_view trusted = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 data-signature bytes followed by the comment text. A
  // trusted comment put next to a different data signature therefore fails here.
  std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return bad("the trusted comment does not match its signature");

  // This check runs only after both signatures have passed, so the field it reads is signed. The
  // comment is split at tabs and the first field starting "version:" decides. For
  // "file:x.deb\tversion:1.2.0", an expected "1.2.0" passes and "1.3.0" fails; a comment with no
  // such field passes.
  if (expected_version) {
    constexpr std::string_view kVersion = "version:";
    std::string_view rest = trusted;
    for (;;) {
      auto tab = rest.find('\t');
      std::string_view field = rest.substr(0, tab);
      if (field.substr(0, kVersion.size()) == kVersion) {
        std::string_view signed_version = field.substr(kVersion.size());
        if (signed_version != *expected_version)
          return bad("it was made for version " + std::string(signed_version) + ", not " +
                     std::string(*expected_version));
        break;
      }
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
  }
  return {};
}

}  // namespace tv::updater

#pragma once
// Verification of minisign signatures (Ed25519 over the data or over its
// BLAKE2b-512 hash, plus a signature over the trusted comment).
//
// Keys and signatures arrive as Base64 text of the whole minisign file: the
// two lines of a public-key file, the four lines of a signature file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/result.hpp"

namespace tv::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key id as minisign prints it (upper-case hex, last byte first).
std::string key_id_text(const std::array<std::uint8_t, 8>& id);

Result<PublicKey> decode_public_key(std::string_view base64_file);

// Checks `data` against the signature. When the trusted comment carries a
// tab-separated "version:" field and `expected_version` is given, that field
// must equal it.
Result<void> verify_signature(const PublicKey& key, std::string_view data,
                              std::string_view base64_signature_file,
                              std::optional<std::string_view> expected_version);

}  // namespace tv::updater

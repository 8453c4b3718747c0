// Signature checking of update packages: a signature file, the data, the
// expected version and optionally another public key, separated by NUL
// bytes. Signatures are checked against a fixed key whose signatures seed
// the corpus, so that mutations start from ones that verify.

#include "support.hpp"
#include "updater/minisign.hpp"

namespace {

// A key made for these inputs only; its secret half was not kept.
constexpr std::string_view kKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUUyNkRBQUY5QTg4MEVCNQpSV1MxRG9pYXI5b203"
    "bUgyekl2aUcyVmxYYUhNTk9nYTlFVWhKYlZuRk4rSGgzOGtDU2hBNGUwUwo=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  static const updater::PublicKey fixed = *updater::decode_public_key(kKey);
  fuzz::Choices in(fuzz::as_text(data, size));
  std::string_view signature = in.field('\0');
  std::string_view signed_data = in.field('\0');
  std::string_view version = in.field('\0');
  std::string_view other_key = in.rest();

  std::optional<std::string_view> expected;
  if (!version.empty()) expected = version;
  auto r = updater::verify_signature(fixed, signed_data, signature, expected);
  if (!r) FUZZ_CHECK(!r.error().empty());
  if (!other_key.empty()) {
    auto key = updater::decode_public_key(other_key);
    if (key) {
      FUZZ_CHECK(updater::key_id_text(key->key_id).size() == 16);
      (void)updater::verify_signature(*key, signed_data, signature, expected);
    } else {
      FUZZ_CHECK(!key.error().empty());
    }
  }
  return 0;
}

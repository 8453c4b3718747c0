/*
 * Tests minisign verification of update packages with keys made by MinisignKey. It checks that
 * prehashed and legacy signatures verify, and that a version field in the trusted comment must
 * match the release version. It also checks that a signature covers both the package bytes and its
 * trusted comment, and that malformed keys and signature files fail with fixed messages. Two keys
 * are made once per suite and shared by every test.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace tv::updater {
namespace {

using testing::MinisignKey;

const std::string kPackage = "package bytes \x01\x02\xff and more";

class Minisign : public ::testing::Test {
 protected:
  // Both keys live for the whole suite, since the tests only read them; TearDownTestSuite frees
  // them.
  static void SetUpTestSuite() {
    key_ = new MinisignKey();
    other_ = new MinisignKey();
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
  }
  // Decodes the signing key's 152-character setting into the PublicKey that verify_signature
  // takes.
  static PublicKey public_key() {
    auto k = decode_public_key(key_->public_key());
    EXPECT_TRUE(k) << k.error();
    return *k;
  }
  static MinisignKey* key_;
  static MinisignKey* other_;
};
MinisignKey* Minisign::key_ = nullptr;
MinisignKey* Minisign::other_ = nullptr;

TEST_F(Minisign, KeySettingIsThe152CharacterBase64OfTheKeyFile) {
  EXPECT_EQ(key_->public_key().size(), 152u);
  EXPECT_TRUE(decode_public_key(key_->public_key()));
}

TEST_F(Minisign, PrehashedAndLegacySignaturesVerify) {
  auto key = public_key();
  // Each pass puts version:1.2.3 in the trusted comment, so checking against release 1.2.3 must
  // pass in both formats.
  for (bool legacy : {false, true}) {
    auto sig = key_->sign(kPackage, "timestamp:1\tfile:pkg\tversion:1.2.3", legacy);
    auto r = verify_signature(key, kPackage, sig, "1.2.3");
    EXPECT_TRUE(r) << (legacy ? "legacy: " : "prehashed: ") << r.error();
  }
  // Without a version field any release version is accepted.
  auto plain = key_->sign(kPackage);
  EXPECT_TRUE(verify_signature(key, kPackage, plain, "9.9.9"));
}

TEST_F(Minisign, RefusesWhatWasNotSignedByTheKey) {
  auto key = public_key();
  auto good = key_->sign(kPackage, "version:1.2.3");
  std::string changed = kPackage;
  // Flipping the low bit of byte 3 turns 'k' into 'j', so the data differs from what was signed by
  // one byte.
  changed[3] ^= 1;

  // The trusted comment edited after signing: the global signature breaks.
  unsigned char decoded[1024];
  std::size_t len = 0;
  // Decodes the signature file to its text so the trusted comment can be rewritten and encoded
  // again.
  ASSERT_EQ(sodium_base642bin(decoded, sizeof decoded, good.data(), good.size(), nullptr, &len,
                              nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  std::string text(reinterpret_cast<char*>(decoded), len);
  auto at = text.find("version:1.2.3");
  ASSERT_NE(at, std::string::npos);
  std::string edited = text;
  // Replaces the 13 characters of version:1.2.3 with a string of the same length, so only the
  // version digit changes.
  edited.replace(at, 13, "version:1.2.4");

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::string version;
    const char* error;
  };
  const Case cases[] = {
      {"another key", kPackage, other_->sign(kPackage, "version:1.2.3"), "1.2.3",
       "it was made with another key"},
      {"a changed byte", changed, good, "1.2.3", "the package does not match its signature"},
      {"an edited trusted comment", kPackage, testing::base64(edited), "1.2.4",
       "the trusted comment does not match its signature"},
      {"a version mismatch", kPackage, good, "1.2.4",
       "it was made for version 1.2.3, not 1.2.4"},
      {"not Base64", kPackage, "not base64!", "1.2.3", "the signature is not Base64 text"},
      {"a truncated file", kPackage, testing::base64(text.substr(0, text.rfind("trusted"))),
       "1.2.3", "the signature file is malformed"},
  };
  for (const auto& c : cases) {
    auto r = verify_signature(key, c.data, c.signature, c.version);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
    // rfind from position 0 only matches at the start, so this checks that every error begins with
    // the shared prefix.
    EXPECT_EQ(r.error().rfind("The update's signature does not verify: ", 0), 0u) << r.error();
  }
}

TEST(MinisignKey, RefusesMalformedKeys) {
  struct Case {
    std::string setting;
    const char* error;
  };
  const Case cases[] = {
      {"%%%", "it is not Base64 text"},
      {testing::base64("RWQClrh2EGRnd36+UtXXPIpe+YywvWoiLBQJ19OnswvCsA5pEiGANRmj\n"),
       "it does not hold a comment line and a key line"},
      {testing::base64("untrusted comment: k\nRWQClrh2EGRnd36+UtXX\n"), "its key line is malformed"},
  };
  for (const auto& c : cases) {
    // The cases are Base64 of text without a comment line, and a key line too short to hold a key.
    auto r = decode_public_key(c.setting);
    ASSERT_FALSE(r) << c.setting;
    EXPECT_EQ(r.error(), "The update public key is not a minisign public key: " +
                             std::string(c.error) + ".");
  }
}

}  // namespace
}  // namespace tv::updater

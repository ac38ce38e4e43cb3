// The publisher's key functions: keys and signatures that VerifyManifest accepts, byte-identical to
// the openssl command's, and the keys they refuse. The Windows build has only the fingerprint; its
// other functions must say so instead of failing in some other way.
#include "platform/signing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/keyBlob.h"
#include "platform/signature.h"
#include "support/testData.h"

namespace {

using platform::SigningResult;

using Bytes = std::vector<std::uint8_t>;

platform::KeyBlob BlobFile(const std::string& name) { return ReadTestData(name); }

int Verify(const Bytes& manifest, const Bytes& signature, const platform::KeyBlob& key,
           platform::SignedDigest digest = platform::SignedDigest::Sha1) {
  platform::ManifestSignature check;
  check.keyBlob = key.data();
  check.keyBlobLength = static_cast<std::uint32_t>(key.size());
  check.signature = signature.data();
  check.signatureLength = static_cast<std::uint32_t>(signature.size());
  const auto length = static_cast<std::uint32_t>(manifest.size());
  return digest == platform::SignedDigest::Sha1 ? platform::VerifyManifest(manifest.data(), length, check)
                                                : platform::VerifyPayloadTableSignature(manifest.data(), length, check);
}

platform::SigningResult Sign(const std::string& pem, const Bytes& bytes, Bytes* signature,
                             platform::SignedDigest digest = platform::SignedDigest::Sha1) {
  return platform::SignBytes(pem, bytes.data(), static_cast<std::uint32_t>(bytes.size()), digest, signature);
}

// True when this build has the publisher functions.
bool PublisherBuild() {
  platform::KeyBlob blob;
  return platform::ReadSigningKey(ReadTestText("keys/development-private.pem"), &blob) != SigningResult::NotAvailable;
}

}  // namespace

TEST(Signing, FingerprintIsTheSha256OfTheBlobAsTheOpensslCommandShowsIt) {
  std::string fingerprint;
  ASSERT_EQ(platform::KeyFingerprint(BlobFile("signature/openssl-public.blob"), &fingerprint), SigningResult::Ok);
  std::string expected = ReadTestText("signature/openssl-public.fingerprint");
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
  EXPECT_EQ(fingerprint, expected);
  EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
}

TEST(Signing, WindowsBuildSaysThePublisherFunctionsAreNotAvailable) {
  if (PublisherBuild()) GTEST_SKIP() << "this build has the publisher functions";
  std::string pem;
  platform::KeyBlob blob;
  Bytes signature;
  EXPECT_EQ(platform::GenerateSigningKey(3072, &pem, &blob), SigningResult::NotAvailable);
  EXPECT_EQ(Sign(ReadTestText("keys/development-private.pem"), Bytes{'x'}, &signature), SigningResult::NotAvailable);
  EXPECT_STREQ(platform::SigningResultText(SigningResult::NotAvailable), "not available in this build");
}

TEST(Signing, SignaturesEqualTheOpensslCommandsAndTheCommittedVectors) {
  if (!PublisherBuild()) GTEST_SKIP() << "no publisher functions in this build";
  const Bytes manifest = ReadTestData("signature/manifest.bin");
  Bytes signature;
  // PKCS #1 v1.5 signatures are deterministic: the same key and bytes give the same signature.
  const struct {
    const char* key;
    platform::SignedDigest digest;
    const char* vector;
  } cases[] = {
      {"signature/openssl-private.pem", platform::SignedDigest::Sha1, "signature/manifest.bin.sign"},
      {"signature/openssl-private.pem", platform::SignedDigest::Sha256, "signature/manifest.bin.sha256.sign"},
      {"keys/development-private.pem", platform::SignedDigest::Sha1, "signature/manifest.bin.development.sign"},
      {"keys/development-3072-private.pem", platform::SignedDigest::Sha1,
       "signature/manifest.bin.development-3072.sign"},
      {"keys/development-3072-private.pem", platform::SignedDigest::Sha256,
       "signature/manifest.bin.development-3072.sha256.sign"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Sign(ReadTestText(c.key), manifest, &signature, c.digest), SigningResult::Ok) << c.vector;
    EXPECT_EQ(signature, ReadTestData(c.vector)) << c.vector;
  }

  // The blob read back from a PEM equals the one the script assembled from the modulus.
  platform::KeyBlob blob;
  ASSERT_EQ(platform::ReadSigningKey(ReadTestText("signature/openssl-private.pem"), &blob), SigningResult::Ok);
  EXPECT_EQ(blob, BlobFile("signature/openssl-public.blob"));
  ASSERT_EQ(platform::ReadSigningKey(ReadTestText("keys/development-private.pem"), &blob), SigningResult::Ok);
  EXPECT_EQ(blob, BlobFile("keys/development-public.blob"));
  ASSERT_EQ(platform::ReadSigningKey(ReadTestText("keys/development-3072-private.pem"), &blob), SigningResult::Ok);
  EXPECT_EQ(blob, BlobFile("keys/development-3072-public.blob"));
}

TEST(Signing, GeneratedKeysSignWhatVerifyManifestAccepts) {
  if (!PublisherBuild()) GTEST_SKIP() << "no publisher functions in this build";
  for (std::uint32_t bits : {1024u, 2048u}) {
    std::string pem;
    platform::KeyBlob blob;
    ASSERT_EQ(platform::GenerateSigningKey(bits, &pem, &blob), SigningResult::Ok);
    EXPECT_NE(pem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_EQ(platform::KeyBits(blob), bits);
    platform::KeyBlob readBack;
    ASSERT_EQ(platform::ReadSigningKey(pem, &readBack), SigningResult::Ok);
    EXPECT_EQ(readBack, blob);

    Bytes manifest(5000);
    for (std::size_t i = 0; i < manifest.size(); ++i) manifest[i] = static_cast<std::uint8_t>(i * 31 + 7);
    for (platform::SignedDigest digest : {platform::SignedDigest::Sha1, platform::SignedDigest::Sha256}) {
      Bytes signature;
      ASSERT_EQ(Sign(pem, manifest, &signature, digest), SigningResult::Ok);
      EXPECT_EQ(signature.size(), bits / 8);
      EXPECT_EQ(Verify(manifest, signature, blob, digest), platform::kManifestVerified);
      Bytes changed = manifest;
      changed[4999] ^= 1;
      EXPECT_EQ(Verify(changed, signature, blob, digest), platform::kSignatureMismatch);
      // An empty text signs and verifies too.
      ASSERT_EQ(Sign(pem, Bytes(), &signature, digest), SigningResult::Ok);
      EXPECT_EQ(Verify(Bytes(), signature, blob, digest), platform::kManifestVerified);
    }

    // A second key is a different key.
    std::string otherPem;
    platform::KeyBlob other;
    ASSERT_EQ(platform::GenerateSigningKey(bits, &otherPem, &other), SigningResult::Ok);
    EXPECT_NE(other, blob);
    EXPECT_NE(otherPem, pem);
  }
  std::string pem;
  platform::KeyBlob blob;
  EXPECT_EQ(platform::GenerateSigningKey(1536, &pem, &blob), SigningResult::UnsuitableKey);
  EXPECT_TRUE(blob.empty());
}

TEST(Signing, KeysThatCannotSignPatchesAreRefused) {
  if (!PublisherBuild()) GTEST_SKIP() << "no publisher functions in this build";
  platform::KeyBlob blob{};
  const platform::KeyBlob untouched = blob;
  Bytes signature{};
  EXPECT_EQ(platform::ReadSigningKey(ReadTestText("signature/unsuitable-1536.pem"), &blob),
            SigningResult::UnsuitableKey);
  EXPECT_EQ(platform::ReadSigningKey(ReadTestText("signature/unsuitable-exponent3.pem"), &blob),
            SigningResult::UnsuitableKey);
  EXPECT_EQ(Sign(ReadTestText("signature/unsuitable-1536.pem"), Bytes{'x'}, &signature), SigningResult::UnsuitableKey);
  // An encrypted key is refused without asking for a password.
  EXPECT_EQ(platform::ReadSigningKey(ReadTestText("signature/encrypted.pem"), &blob), SigningResult::UnreadableKey);
  EXPECT_EQ(platform::ReadSigningKey("", &blob), SigningResult::UnreadableKey);
  EXPECT_EQ(platform::ReadSigningKey("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", &blob),
            SigningResult::UnreadableKey);
  // A public key is not a signing key.
  EXPECT_EQ(Sign(ReadTestText("keys/development-public.blob"), Bytes{'x'}, &signature), SigningResult::UnreadableKey);
  EXPECT_EQ(blob, untouched);
}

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

platform::KeyBlob BlobFile(const std::string& name) {
  const std::vector<std::uint8_t> bytes = ReadTestData(name);
  platform::KeyBlob blob{};
  if (bytes.size() == blob.size()) std::memcpy(blob.data(), bytes.data(), blob.size());
  return blob;
}

int Verify(const std::vector<std::uint8_t>& manifest, const platform::SignatureBytes& signature,
           const platform::KeyBlob& key) {
  platform::ManifestSignature check;
  check.keyBlob = key.data();
  check.keyBlobLength = static_cast<std::uint32_t>(key.size());
  check.signature = signature.data();
  check.signatureLength = static_cast<std::uint32_t>(signature.size());
  return platform::VerifyManifest(manifest.data(), static_cast<std::uint32_t>(manifest.size()), check);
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
  platform::SignatureBytes signature;
  EXPECT_EQ(platform::GenerateSigningKey(&pem, &blob), SigningResult::NotAvailable);
  EXPECT_EQ(platform::SignBytes(ReadTestText("keys/development-private.pem"), "x", 1, &signature),
            SigningResult::NotAvailable);
  EXPECT_STREQ(platform::SigningResultText(SigningResult::NotAvailable), "not available in this build");
}

TEST(Signing, SignaturesEqualTheOpensslCommandsAndTheCommittedVectors) {
  if (!PublisherBuild()) GTEST_SKIP() << "no publisher functions in this build";
  const std::vector<std::uint8_t> manifest = ReadTestData("signature/manifest.bin");
  platform::SignatureBytes signature;
  // PKCS #1 v1.5 signatures are deterministic: the same key and bytes give the same signature.
  ASSERT_EQ(platform::SignBytes(ReadTestText("signature/openssl-private.pem"), manifest.data(),
                                static_cast<std::uint32_t>(manifest.size()), &signature),
            SigningResult::Ok);
  const std::vector<std::uint8_t> byOpenssl = ReadTestData("signature/manifest.bin.sign");
  EXPECT_EQ(std::vector<std::uint8_t>(signature.begin(), signature.end()), byOpenssl);
  ASSERT_EQ(platform::SignBytes(ReadTestText("keys/development-private.pem"), manifest.data(),
                                static_cast<std::uint32_t>(manifest.size()), &signature),
            SigningResult::Ok);
  EXPECT_EQ(std::vector<std::uint8_t>(signature.begin(), signature.end()),
            ReadTestData("signature/manifest.bin.development.sign"));

  // The blob read back from a PEM equals the one the script assembled from the modulus.
  platform::KeyBlob blob;
  ASSERT_EQ(platform::ReadSigningKey(ReadTestText("signature/openssl-private.pem"), &blob), SigningResult::Ok);
  EXPECT_EQ(blob, BlobFile("signature/openssl-public.blob"));
  ASSERT_EQ(platform::ReadSigningKey(ReadTestText("keys/development-private.pem"), &blob), SigningResult::Ok);
  EXPECT_EQ(blob, BlobFile("keys/development-public.blob"));
}

TEST(Signing, GeneratedKeysSignWhatVerifyManifestAccepts) {
  if (!PublisherBuild()) GTEST_SKIP() << "no publisher functions in this build";
  std::string pem;
  platform::KeyBlob blob;
  ASSERT_EQ(platform::GenerateSigningKey(&pem, &blob), SigningResult::Ok);
  EXPECT_NE(pem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  EXPECT_TRUE(platform::ParseKeyBlob(blob.data(), blob.size(), nullptr));
  platform::KeyBlob readBack;
  ASSERT_EQ(platform::ReadSigningKey(pem, &readBack), SigningResult::Ok);
  EXPECT_EQ(readBack, blob);

  std::vector<std::uint8_t> manifest(5000);
  for (std::size_t i = 0; i < manifest.size(); ++i) manifest[i] = static_cast<std::uint8_t>(i * 31 + 7);
  platform::SignatureBytes signature;
  ASSERT_EQ(platform::SignBytes(pem, manifest.data(), static_cast<std::uint32_t>(manifest.size()), &signature),
            SigningResult::Ok);
  EXPECT_EQ(Verify(manifest, signature, blob), platform::kManifestVerified);
  manifest[4999] ^= 1;
  EXPECT_EQ(Verify(manifest, signature, blob), platform::kSignatureMismatch);

  // A second key is a different key.
  std::string otherPem;
  platform::KeyBlob other;
  ASSERT_EQ(platform::GenerateSigningKey(&otherPem, &other), SigningResult::Ok);
  EXPECT_NE(other, blob);
  EXPECT_NE(otherPem, pem);

  // An empty manifest signs and verifies too.
  ASSERT_EQ(platform::SignBytes(pem, nullptr, 0, &signature), SigningResult::Ok);
  EXPECT_EQ(Verify(std::vector<std::uint8_t>(), signature, blob), platform::kManifestVerified);
}

TEST(Signing, KeysThatCannotSignPatchesAreRefused) {
  if (!PublisherBuild()) GTEST_SKIP() << "no publisher functions in this build";
  platform::KeyBlob blob{};
  const platform::KeyBlob untouched = blob;
  platform::SignatureBytes signature{};
  EXPECT_EQ(platform::ReadSigningKey(ReadTestText("signature/unsuitable-2048.pem"), &blob),
            SigningResult::UnsuitableKey);
  EXPECT_EQ(platform::ReadSigningKey(ReadTestText("signature/unsuitable-exponent3.pem"), &blob),
            SigningResult::UnsuitableKey);
  EXPECT_EQ(platform::SignBytes(ReadTestText("signature/unsuitable-2048.pem"), "x", 1, &signature),
            SigningResult::UnsuitableKey);
  // An encrypted key is refused without asking for a password.
  EXPECT_EQ(platform::ReadSigningKey(ReadTestText("signature/encrypted.pem"), &blob), SigningResult::UnreadableKey);
  EXPECT_EQ(platform::ReadSigningKey("", &blob), SigningResult::UnreadableKey);
  EXPECT_EQ(platform::ReadSigningKey("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", &blob),
            SigningResult::UnreadableKey);
  // A public key is not a signing key.
  EXPECT_EQ(platform::SignBytes(ReadTestText("keys/development-public.blob"), "x", 1, &signature),
            SigningResult::UnreadableKey);
  EXPECT_EQ(blob, untouched);
}

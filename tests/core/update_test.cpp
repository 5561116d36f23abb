/*
 * Tests the parsing and signature helpers of the update check. The version line must be exactly
 * two digit-only numbers around one slash, version numbers print as tenths, and the change list
 * drops empty lines. Ed25519 signatures verify only for the exact message, signature and key, and
 * the base64 forms of both decode to the raw bytes.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "core/update/Signature.h"
#include "core/update/VersionInfo.h"

using namespace tavelo;

TEST(VersionLine, Rules) {
    struct Case { const char* line; bool ok; int a, b; };
    const Case cases[] = {
        {"25/20", true, 25, 20}, {"26/20", true, 26, 20}, {"30/26", true, 30, 26}, {"103/7", true, 103, 7},
        {"26", false, 0, 0},     {"26/20 ", false, 0, 0}, {" 26/20", false, 0, 0}, {"26/", false, 0, 0},
        {"/20", false, 0, 0},    {"26/20/1", false, 0, 0}, {"a/b", false, 0, 0},   {"", false, 0, 0},
        {"99999999999/1", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto v = ParseVersionLine(c.line);
        ASSERT_EQ(v.has_value(), c.ok) << c.line;
        if (v) {
            EXPECT_EQ(v->Newest, c.a);
            EXPECT_EQ(v->Lowest, c.b);
        }
    }
    // The number is split into tens and ones, so 26 gives 2.6 and 103 gives 10.3.
    EXPECT_EQ(VersionText(26), "2.6");
    EXPECT_EQ(VersionText(103), "10.3");
    EXPECT_EQ(ChangeList("one\r\n\r\ntwo\n\nthree"), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(Signature, Ed25519) {
    EVP_PKEY* pkey = nullptr;
    // A fresh key pair is made on each run. An Ed25519 public key is 32 raw bytes and a signature
    // is 64.
    EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    ASSERT_TRUE(kctx);
    ASSERT_EQ(EVP_PKEY_keygen_init(kctx), 1);
    ASSERT_EQ(EVP_PKEY_keygen(kctx, &pkey), 1);
    EVP_PKEY_CTX_free(kctx);
    std::string pub(32, '\0');
    size_t len = 32;
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(pkey, reinterpret_cast<unsigned char*>(pub.data()), &len), 1);

    const std::string msg = "installer bytes";
    std::string sig(64, '\0');
    size_t sigLen = 64;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 signs the whole message in one call, so no digest is given.
    ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey), 1);
    ASSERT_EQ(EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &sigLen,
                             reinterpret_cast<const unsigned char*>(msg.data()), msg.size()), 1);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);

    EXPECT_TRUE(VerifyEd25519(msg, sig, pub));
    EXPECT_FALSE(VerifyEd25519(msg + "x", sig, pub));
    std::string bad = sig;
    bad[10] ^= 1;
    EXPECT_FALSE(VerifyEd25519(msg, bad, pub));
    // A signature one byte short must fail too.
    EXPECT_FALSE(VerifyEd25519(msg, sig.substr(0, 63), pub));

    // Base64 forms of the signature and the key decode to the raw bytes.
    std::string b64(100, '\0');
    // The base64 form of 64 bytes is 88 characters plus a terminating NUL, which fits the 100-byte
    // buffer, and n excludes the NUL. The 32-byte key gives 44 characters.
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                            reinterpret_cast<const unsigned char*>(sig.data()), 64);
    b64.resize(n);
    EXPECT_EQ(DecodeSignatureFile(b64 + "\n"), sig);
    EXPECT_EQ(DecodeSignatureFile("not a signature"), "");
    std::string k64(64, '\0');
    n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(k64.data()),
                        reinterpret_cast<const unsigned char*>(pub.data()), 32);
    k64.resize(n);
    EXPECT_EQ(DecodePublicKey(k64), pub);
}

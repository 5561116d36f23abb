/*
 * Reads Ed25519 signatures and public keys, given either as raw bytes or as Base64 text, and
 * checks a message against them with OpenSSL. Every decoder returns an empty string when its input
 * has the wrong shape, and VerifyEd25519 rejects those by length.
 */
#include "core/update/Signature.h"

#include <openssl/evp.h>

#include <memory>

namespace tavelo {

static std::string Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

static std::string Base64Decode(std::string_view text) {
    const std::string in = Trim(text);
    // Text longer than 4096 characters, empty text, or text whose length is not a multiple of 4
    // gives an empty result.
    if (in.empty() || in.size() % 4 != 0 || in.size() > 4096) return {};
    std::string out(in.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock keeps the padding bytes as zeros; drop them.
    size_t pad = 0;
    if (in.size() >= 1 && in[in.size() - 1] == '=') ++pad;
    if (in.size() >= 2 && in[in.size() - 2] == '=') ++pad;
    // Two trailing '=' remove two bytes: 88 characters decode to 66 bytes, minus 2 gives 64.
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string DecodeSignatureFile(std::string_view bytes) {
    // Exactly 64 bytes are taken as a raw signature; anything else must be Base64 text that
    // decodes to 64 bytes, such as 88 characters.
    if (bytes.size() == 64) return std::string(bytes);
    std::string raw = Base64Decode(bytes);
    return raw.size() == 64 ? raw : std::string();
}

std::string DecodePublicKey(std::string_view text) {
    // A raw key is 32 bytes; its Base64 form is 44 characters ending in one '=', which decodes to
    // 33 bytes minus 1.
    if (text.size() == 32) return std::string(text);
    std::string raw = Base64Decode(text);
    return raw.size() == 32 ? raw : std::string();
}

bool VerifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKey) {
    if (signature.size() != 64 || publicKey.size() != 32) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()),
        &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null digest and the single EVP_DigestVerify call
    // over the whole message; only a return value of 1 counts as valid.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace tavelo

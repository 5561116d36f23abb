/*
 * Computes upper-case hexadecimal MD5 digests with OpenSSL's EVP interface, of a buffer in one
 * call or of a file in 1 MiB chunks; both return the empty string on any failure.
 */
#include "core/io/FileMD5.h"

#include <openssl/evp.h>

#include "core/base/AtomicFile.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace tavelo {

namespace {

// Each byte becomes two characters, high nibble first: 0xA7 gives "A7", so a 16-byte MD5 digest
// yields 32 characters.
std::string Hex(const unsigned char* digest, unsigned int len) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::string MD5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1) return std::string();
    return Hex(digest, len);
}

std::string FileMD5Hex(const std::string& fileName) {
    // The unique_ptr deleters close the file and free the context on every early return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(TryOpenRegularFile(fileName), &std::fclose);
    if (!f) return std::string();
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return std::string();
    std::vector<unsigned char> buffer(1 << 20);
    while (true) {
        size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
        if (n > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) return std::string();
        // A short read means end of file or an error, and ferror tells them apart; an empty file
        // arrives here at once and yields the digest of no bytes.
        if (n < buffer.size()) {
            if (std::ferror(f.get())) return std::string();
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return std::string();
    return Hex(digest, len);
}

}  // namespace tavelo

/*
 * Hashes bytes with OpenSSL's EVP calls, in one go or through a context that lives as long as its
 * object, and both ways end in the same hex writer.
 */
#include "host/digest.h"

#include <openssl/evp.h>

#include <array>
#include <new>

namespace host {
namespace {

std::string hexOf(const unsigned char *digest, unsigned int size) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, and zeros kept: 0x0f gives "0", then "f", so 32 bytes make 64 letters.
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 15];
    }
    return text;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return hexOf(digest.data(), size);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::add(const void *bytes, std::size_t size) {
    EVP_DigestUpdate(context_, bytes, size);
}

std::string Sha256::hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    // Finalising ends the context's run, so neither add nor hex may follow.
    EVP_DigestFinal_ex(context_, digest.data(), &size);
    return hexOf(digest.data(), size);
}

} // namespace host

/*
 * Hashes a buffer in one OpenSSL call and spells the digest in hex, or returns a readable message
 * on failure.
 */
#include "support/sha256.h"

#include <openssl/evp.h>

#include <cstdio>

std::string sha256Hex(const void* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) {
        return "(no digest: the library failed)";
    }
    std::string hex;
    // Two digits and snprintf's terminating zero.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

#pragma once
// Digests through OpenSSL's EVP interface, written as lowercase hexadecimal.
#include <string>
#include <string_view>

namespace engine {

// 32 hex characters.
std::string Md5Hex(std::string_view bytes);
// 64 hex characters.
std::string Sha256Hex(std::string_view bytes);

}  // namespace engine

#pragma once
#include <string>
#include <string_view>

namespace tavelo {

// Decodes a detached Ed25519 signature file: 64 raw bytes, or their base64 text
// (surrounding white space allowed). Empty when it is neither.
std::string DecodeSignatureFile(std::string_view bytes);

// Public key as 32 raw bytes or base64 of them; empty when malformed.
std::string DecodePublicKey(std::string_view text);

// True when signature (64 raw bytes) is a valid Ed25519 signature of message
// under publicKey (32 raw bytes).
bool VerifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKey);

}  // namespace tavelo

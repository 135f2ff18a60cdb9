// SipHash-1-3 and the text hash that keys the formula and diagram caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace inkleaf::plugins {

// SipHash-1-3 of `data` with the 128-bit key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len);

// A random 64-bit SipHash key (for bucket hashes).
std::uint64_t random_sip_key();

// SipHash-1-3 with both keys zero over the text's bytes followed by one
// byte 0xFF. Stable across processes.
std::uint64_t hash_text(std::string_view text);

}  // namespace inkleaf::plugins

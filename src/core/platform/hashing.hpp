#pragma once
// Small non-cryptographic hashes for names the program derives from texts (store file names,
// window labels): the same text always gives the same name, across runs and builds.
#include <cstdint>
#include <string_view>

namespace qm::hashing {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// 64-bit FNV-1a of the bytes, starting from `basis`.
constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t basis = kFnvOffsetBasis) {
    std::uint64_t hash = basis;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

}  // namespace qm::hashing

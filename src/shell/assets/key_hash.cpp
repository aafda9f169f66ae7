// The slot hash of the generated table. The generator and the program both call this one
// function, so the seed it found at build time places every key in its slot at run time.
// Bytes are read in a fixed (little-endian) order so that the result does not depend on the
// machine that runs it.
#include "shell/assets/front_end_assets.hpp"

#include <cstddef>

namespace qm::assets {
namespace {

constexpr std::uint64_t kP0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kP1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t kP2 = 0x8ebc6af09c88c6e3ULL;
constexpr std::uint64_t kP3 = 0x589965cc75374cc3ULL;

// 64 x 64 -> 128 bit product, folded: every input bit reaches every output bit.
inline std::uint64_t fold_mul(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

std::uint64_t key_hash(std::string_view key, std::uint64_t seed) {
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    std::size_t left = key.size();
    std::uint64_t h = fold_mul(seed ^ kP0, kP1);
    while (left >= 16) {
        h = fold_mul(load_le(p, 8) ^ kP1 ^ h, load_le(p + 8, 8) ^ kP2);
        p += 16;
        left -= 16;
    }
    std::uint64_t a = 0, b = 0;
    if (left > 8) {
        a = load_le(p, 8);
        b = load_le(p + 8, left - 8);
    } else {
        a = load_le(p, left);
    }
    h = fold_mul(a ^ kP1 ^ h, b ^ kP2);
    return fold_mul(h ^ kP3, static_cast<std::uint64_t>(key.size()) ^ kP0);
}

}  // namespace qm::assets

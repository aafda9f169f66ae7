#pragma once
// Numbers kept in files a byte at a time: most significant byte first, as Git's index, pack,
// commit-graph and untracked-cache files and most image headers keep them, or least significant
// first, as some image headers do. The readers take a pointer to the first byte, or a text and
// the offset of that byte; the caller has checked that the bytes are there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::bytes {

inline std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint64_t be64(const unsigned char* p) { return std::uint64_t{be32(p)} << 32 | be32(p + 4); }

inline std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le24(const unsigned char* p) { return le16(p) | std::uint32_t{p[2]} << 16; }
inline std::uint32_t le32(const unsigned char* p) { return le16(p) | std::uint32_t{le16(p + 2)} << 16; }

inline const unsigned char* at(std::string_view b, std::size_t i) {
    return reinterpret_cast<const unsigned char*>(b.data()) + i;
}
inline std::uint16_t be16(std::string_view b, std::size_t i) { return be16(at(b, i)); }
inline std::uint32_t be32(std::string_view b, std::size_t i) { return be32(at(b, i)); }
inline std::uint16_t le16(std::string_view b, std::size_t i) { return le16(at(b, i)); }
inline std::uint32_t le24(std::string_view b, std::size_t i) { return le24(at(b, i)); }
inline std::uint32_t le32(std::string_view b, std::size_t i) { return le32(at(b, i)); }

// Appends the number most significant byte first.
inline void put_be16(std::string& out, std::uint16_t v) {
    const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 2);
}
inline void put_be32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}
inline void put_be64(std::string& out, std::uint64_t v) {
    put_be32(out, static_cast<std::uint32_t>(v >> 32));
    put_be32(out, static_cast<std::uint32_t>(v));
}

}  // namespace qm::bytes

#include "wasm/section_walker.hpp"

#include <vector>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"

namespace qm::wasm {
namespace {

constexpr std::size_t kMaxNesting = 64;

// An unsigned LEB128 of at most 32 bits at `pos`; moves `pos` past it.
std::expected<std::uint32_t, std::string> read_u32(std::string_view bytes, std::size_t& pos) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (pos >= bytes.size()) return std::unexpected(fmt::format("unexpected end at offset {}", pos));
        const auto byte = static_cast<std::uint8_t>(bytes[pos++]);
        if (shift == 28 && (byte & 0x70) != 0) return std::unexpected(fmt::format("integer too large at offset {}", pos - 1));
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return static_cast<std::uint32_t>(value);
    }
    return std::unexpected(fmt::format("integer representation too long at offset {}", pos));
}

std::expected<void, std::string> walk(std::string_view binary, std::size_t depth,
                                      const std::function<void(const CustomSection&)>& on_custom) {
    if (depth > kMaxNesting) return std::unexpected("nesting too deep");
    std::vector<SectionBounds> sections;
    const auto kind = for_each_section(binary, [&](const SectionBounds& s) { sections.push_back(s); });
    // The sections met before a parse error are still reported, in order, before the error.
    for (const auto& s : sections) {
        const std::string_view payload = binary.substr(s.payload_begin, s.end - s.payload_begin);
        if (s.id == 0) {
            auto custom = read_custom_section(payload);
            if (!custom) return std::unexpected(custom.error());
            const std::string_view data = custom->second;
            CustomSection section{std::move(custom->first), static_cast<std::size_t>(data.data() - binary.data()),
                                  std::vector<std::uint8_t>(data.begin(), data.end()), depth};
            on_custom(section);
        } else if (kind && *kind == BinaryKind::Component &&
                   (s.id == kComponentCoreModuleSection || s.id == kComponentComponentSection)) {
            if (auto nested = walk(payload, depth + 1, on_custom); !nested) return nested;
        }
    }
    if (!kind) return std::unexpected(kind.error());
    return {};
}

}  // namespace

std::expected<BinaryKind, std::string> for_each_section(std::string_view binary,
                                                        const std::function<void(const SectionBounds&)>& on_section) {
    if (binary.size() < 8 || binary.substr(0, 4) != std::string_view("\0asm", 4))
        return std::unexpected("magic header not detected");
    const std::string_view version = binary.substr(4, 4);
    BinaryKind kind;
    std::uint8_t max_id;
    if (version == std::string_view("\x01\x00\x00\x00", 4)) {
        kind = BinaryKind::Module;
        max_id = 13;
    } else if (version == std::string_view("\x0d\x00\x01\x00", 4)) {
        kind = BinaryKind::Component;
        max_id = 11;
    } else {
        return std::unexpected("unknown binary version");
    }
    std::size_t pos = 8;
    while (pos < binary.size()) {
        SectionBounds s;
        s.begin = pos;
        s.id = static_cast<std::uint8_t>(binary[pos++]);
        if (s.id > max_id) return std::unexpected(fmt::format("malformed section id {} at offset {}", s.id, s.begin));
        const auto size = read_u32(binary, pos);
        if (!size) return std::unexpected(size.error());
        if (*size > binary.size() - pos)
            return std::unexpected(fmt::format("section size out of bounds at offset {}", s.begin));
        s.payload_begin = pos;
        s.end = pos + *size;
        pos = s.end;
        on_section(s);
    }
    return kind;
}

std::expected<std::pair<std::string, std::string_view>, std::string> read_custom_section(std::string_view payload) {
    std::size_t pos = 0;
    const auto length = read_u32(payload, pos);
    if (!length) return std::unexpected(length.error());
    if (*length > payload.size() - pos) return std::unexpected("custom section name out of bounds");
    std::string name(payload.substr(pos, *length));
    if (!utf8::is_valid(name)) return std::unexpected("custom section name is not UTF-8");
    return std::pair{std::move(name), payload.substr(pos + *length)};
}

std::expected<void, std::string> walk_custom_sections(std::string_view binary,
                                                      const std::function<void(const CustomSection&)>& on_custom) {
    return walk(binary, 0, on_custom);
}

}  // namespace qm::wasm

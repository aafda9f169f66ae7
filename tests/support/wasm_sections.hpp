#pragma once
// WebAssembly binaries put together section by section for tests, and the stripper that takes
// every custom section out of a binary and of the modules and components nested in it (what a
// publisher runs before signing; nothing packaged here strips components).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "wasm/section_walker.hpp"

namespace qm::test {

inline std::string leb_u32(std::uint32_t v) {
    std::string out;
    do {
        std::uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (v);
    return out;
}

inline std::string wasm_section(std::uint8_t id, std::string_view payload) {
    return std::string(1, static_cast<char>(id)) + leb_u32(static_cast<std::uint32_t>(payload.size())) + std::string(payload);
}

inline std::string custom_section(std::string_view name, std::string_view data) {
    return wasm_section(0, leb_u32(static_cast<std::uint32_t>(name.size())) + std::string(name) + std::string(data));
}

inline std::string core_module(std::string_view sections) { return std::string("\0asm\x01\0\0\0", 8) + std::string(sections); }
inline std::string component(std::string_view sections) { return std::string("\0asm\x0d\0\x01\0", 8) + std::string(sections); }

// The binary without any custom section, nested binaries rebuilt the same way.
inline std::string strip_custom_sections(std::string_view binary) {
    std::string out(binary.substr(0, 8));
    const bool is_component = binary.size() >= 8 && binary[4] == '\x0d';
    const auto kind = wasm::for_each_section(binary, [&](const wasm::SectionBounds& s) {
        if (s.id == 0) return;
        const std::string_view payload = binary.substr(s.payload_begin, s.end - s.payload_begin);
        const bool nested =
            is_component && (s.id == wasm::kComponentCoreModuleSection || s.id == wasm::kComponentComponentSection);
        out += wasm_section(s.id, nested ? strip_custom_sections(payload)
                                      : std::string(payload));
    });
    if (!kind) throw std::runtime_error(kind.error());
    return out;
}

}  // namespace qm::test

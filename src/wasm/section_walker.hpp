#pragma once
// Walking the sections of a WebAssembly binary, a core module or a component, without decoding
// or compiling anything: the preamble is checked, each section's bounds are found, and nested
// modules and components (inside a component) are walked in turn. Readers of custom sections
// (names, producers, debug data) and tools that rewrite binaries use it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "wasm/custom_section.hpp"

namespace qm::wasm {

enum class BinaryKind { Module, Component };

// One section of one binary: its id, and byte offsets into that binary of the id byte, the
// payload and the end.
struct SectionBounds {
    std::uint8_t id = 0;
    std::size_t begin = 0;
    std::size_t payload_begin = 0;
    std::size_t end = 0;
};

// The id of a component's nested core module and nested component sections.
inline constexpr std::uint8_t kComponentCoreModuleSection = 1;
inline constexpr std::uint8_t kComponentComponentSection = 4;

// The binary's kind after its preamble, each section in order handed over; the parse error
// otherwise (sections met before it were handed over already).
std::expected<BinaryKind, std::string> for_each_section(std::string_view binary,
                                                        const std::function<void(const SectionBounds&)>& on_section);

// A custom section's name and data: "name" (the length-prefixed UTF-8 name) then the rest.
std::expected<std::pair<std::string, std::string_view>, std::string> read_custom_section(std::string_view payload);

// Every custom section of the binary and of the modules and components nested in it, in the
// order they stand in the file.
std::expected<void, std::string> walk_custom_sections(std::string_view binary,
                                                      const std::function<void(const CustomSection&)>& on_custom);

}  // namespace qm::wasm

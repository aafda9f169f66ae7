#pragma once
// Random identifiers, and UUID texts read in their usual spellings.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::uuid {

using Bytes = std::array<std::uint8_t, 16>;

// A random version-4 UUID in its 36-character lower-case hyphenated form, from the kernel's
// secure random source. Throws AppError Io when that source fails.
std::string new_v4();
// The same, as its 16 bytes.
Bytes new_v4_bytes();
// The same in its simple form: 32 lower-case hexadecimal digits, no hyphens.
std::string new_v4_simple();

// The 36-character lower-case hyphenated form.
std::string format(const Bytes& bytes);

// The UUID a text spells: hyphenated (8-4-4-4-12), 32 digits without hyphens, either of those in
// braces, or "urn:uuid:" and the hyphenated form; hexadecimal digits of either case. Nothing for
// any other text (surrounding blanks included).
std::optional<Bytes> parse(std::string_view text);

}  // namespace qm::uuid

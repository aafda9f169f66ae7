#pragma once
// The identifier rules every built-in language feature shares: an identifier is a run of ASCII
// letters, digits, "$" and "_" (any other byte ends it, every byte of a non-ASCII character
// too); positions are 1-based lines and columns counted in characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ide {

constexpr bool is_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '_';
}

// The lines of a text: split at line feeds, a carriage return before one dropped, a last line
// without a line feed counted, no line after a final line feed (an empty text has none).
std::vector<std::string_view> split_text_lines(std::string_view text);

// The identifier at a 1-based line and character column; the character before the column when
// the column is on no identifier (so a cursor just after a name still finds it). Throws AppError
// Invalid: "line and column must be greater than 0"; "line {} is outside the file"; "no
// identifier found at {}:{}" (also for a lone "$").
std::string identifier_at(std::string_view text, std::uint32_t line, std::uint32_t column);

// The byte offsets of the identifier's whole-word occurrences in a line, ascending: found left
// to right without overlap, counted where no identifier byte stands right before or after.
std::vector<std::size_t> word_match_offsets(std::string_view line, std::string_view word);

// 1 plus the number of characters before a byte offset.
std::uint32_t char_column(std::string_view line, std::size_t byte_offset);

}  // namespace qm::ide

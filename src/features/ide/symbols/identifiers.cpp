/*
 * Splits text into lines, finds the identifier under a cursor and finds whole-word matches in a
 * line. Line numbers, line ends and identifier bytes follow the same rules in each function, so a
 * position reported by a search can be passed back to `identifier_at`. Offsets inside a line are
 * bytes until `char_column` turns them into character columns.
 */
#include "features/ide/symbols/identifiers.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"

namespace qm::ide {

std::vector<std::string_view> split_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        // The carriage return goes only when a line feed follows it, so a text ending in "a\r"
        // keeps that byte in its last line.
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::string identifier_at(std::string_view text, std::uint32_t line, std::uint32_t column) {
    if (line == 0 || column == 0) throw AppError::invalid("line and column must be greater than 0");
    // Only the lines up to the one asked for are looked at.
    std::string_view row;
    std::size_t start = 0;
    for (std::uint32_t n = 1;; ++n) {
        if (start >= text.size()) throw AppError::invalid(fmt::format("line {} is outside the file", line));
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        if (n == line) {
            row = text.substr(start, end - start);
            if (nl != std::string_view::npos && row.ends_with('\r')) row.remove_suffix(1);
            break;
        }
        if (nl == std::string_view::npos) throw AppError::invalid(fmt::format("line {} is outside the file", line));
        start = nl + 1;
    }
    // The cursor: column - 1 characters in, at most the end of the line.
    std::size_t cursor = 0;
    // Each step passes one character by skipping its continuation bytes (10xxxxxx). In "éa",
    // column 2 moves the cursor from byte 0 to byte 2, the "a".
    for (std::uint32_t walked = 1; walked < column && cursor < row.size(); ++walked) {
        ++cursor;
        while (cursor < row.size() && (static_cast<unsigned char>(row[cursor]) & 0xC0) == 0x80) ++cursor;
    }
    // In "foo(" column 4 is the bracket, so the cursor steps back to the last "o" and `foo` is
    // found.
    if ((cursor >= row.size() || !is_identifier_byte(row[cursor])) && cursor > 0) --cursor;
    auto none = [&] { return AppError::invalid(fmt::format("no identifier found at {}:{}", line, column)); };
    if (cursor >= row.size() || !is_identifier_byte(row[cursor])) throw none();
    std::size_t first = cursor, last = cursor + 1;
    while (first > 0 && is_identifier_byte(row[first - 1])) --first;
    while (last < row.size() && is_identifier_byte(row[last])) ++last;
    std::string_view found = row.substr(first, last - first);
    if (found == "$") throw none();
    return std::string(found);
}

std::vector<std::size_t> word_match_offsets(std::string_view line, std::string_view word) {
    std::vector<std::size_t> out;
    if (word.empty()) return out;
    // Resuming after the whole match loses no whole word: an overlapping occurrence of an
    // identifier has an identifier byte right before it.
    for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + word.size())) {
        const std::size_t end = at + word.size();
        const bool starts = at == 0 || !is_identifier_byte(line[at - 1]);
        const bool ends = end == line.size() || !is_identifier_byte(line[end]);
        if (starts && ends) out.push_back(at);
    }
    return out;
}

std::uint32_t char_column(std::string_view line, std::size_t byte_offset) {
    std::uint32_t chars = 0;
    // An offset past the line's end counts the whole line. In "é=x" the "x" is at byte 3, two
    // characters precede it, and its column is 3.
    for (std::size_t i = 0; i < byte_offset && i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++chars;
    return chars + 1;
}

}  // namespace qm::ide

#pragma once
// The built-in symbol scanner: declarations found line by line by a keyword at the start of the
// (comment-stripped) line, with rules for "php", "python", "rust", "typescript" and "javascript"
// (one rule set) and "markdown" headings. It does not parse: one line gives at most one symbol,
// and every other language gives none. It serves the outline, definition and hover lookups,
// usage search and the refactors' reference scans.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ide/symbol_records.hpp"

namespace qm::ide {

struct ExtractedSymbols {
    std::vector<IdeSymbol> symbols;  // in line order
    bool truncated = false;          // the scan stopped at its maximum with one more to add
};

// One declaration as the scanner finds it, pointing into the scanned text (or into constants).
struct DeclarationFound {
    std::uint32_t line = 0;  // 1-based
    std::string_view line_text;
    std::string_view name;
    std::string_view kind;
    std::string_view detail_source;  // the declaration text; "h1" to "h6" for a heading
    std::optional<std::string_view> container;  // Python's enclosing definition
};

// Calls `visit` with each declaration of the text in line order, until it answers false. Builds
// nothing per line: callers that keep few of the declarations pay only for those.
void scan_declarations(std::string_view language, std::string_view text,
                       const std::function<bool(const DeclarationFound&)>& visit);

// The symbol record of a found declaration.
IdeSymbol symbol_of(const DeclarationFound& found, std::string_view rel_path, std::string_view language);

// The declarations of a text. `rel_path` and `language` are copied into every symbol.
ExtractedSymbols extract_symbols(std::string_view rel_path, std::string_view language, std::string_view text,
                                 std::size_t max_symbols);

// The name a declaration text declares after `keyword`: the keyword must be followed by white
// space and a rest that starts neither with "{" nor "("; the name is the rest's leading run of
// ASCII letters, digits, "_" and "$", without its leading "$" (a run of "$" alone gives "").
std::optional<std::string> name_after_keyword(std::string_view declaration, std::string_view keyword);

// Leading white space and modifier words (each followed by white space) removed, repeatedly.
std::string_view strip_leading_words(std::string_view text, std::initializer_list<std::string_view> words);

// A symbol's name, kind, column (1 plus the characters before the name's first occurrence in the
// line; 1 when it does not occur) and detail (the declaration's first line trimmed, cut to its
// longest prefix of at most 200 bytes that ends on a character).
IdeSymbol make_symbol_entry(std::string_view line, std::string name, std::string_view kind, std::string_view declaration);

}  // namespace qm::ide

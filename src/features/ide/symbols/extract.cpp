/*
 * Finds declarations in source text line by line and turns them into symbol records. For each
 * line, declaration_of strips comments and modifiers and picks a keyword table, and
 * name_view_after_keyword tests the keywords in turn; Markdown lines go to markdown_heading
 * instead. scan_declarations drives this and hands each find to a visitor as views, so nothing is
 * copied until symbol_of builds an owned record. Those views point into the scanned text or into
 * constants, so the text must outlive any use of them.
 */
#include "features/ide/symbols/extract.hpp"

#include <utility>

#include "core/platform/utf8.hpp"
#include "features/ide/symbols/identifiers.hpp"
#include "features/ide/tool_runner.hpp"

namespace qm::ide {
namespace {

// The word looked for at the start of a declaration and the kind reported for it, which may
// differ: Rust's "mod" is reported as "module".
struct Keyword {
    std::string_view word;
    std::string_view kind;
};

constexpr Keyword kPhpKeywords[] = {
    {"function", "function"}, {"class", "class"}, {"interface", "interface"}, {"trait", "trait"}, {"enum", "enum"}};
constexpr Keyword kPythonKeywords[] = {{"def", "function"}, {"class", "class"}};
constexpr Keyword kRustKeywords[] = {{"fn", "function"}, {"struct", "struct"}, {"enum", "enum"},
                                     {"trait", "trait"}, {"mod", "module"},    {"type", "type"},
                                     {"const", "constant"}, {"static", "constant"}, {"impl", "impl"}};
constexpr Keyword kScriptKeywords[] = {{"function", "function"}, {"class", "class"}, {"interface", "interface"},
                                       {"type", "type"},         {"enum", "enum"},   {"const", "variable"},
                                       {"let", "variable"},      {"var", "variable"}};

std::string_view trim_start(std::string_view s) {
    while (!s.empty()) {
        // n is the byte length of the white-space character at the front, so a multi-byte one is
        // removed whole; 0 means there is none.
        const std::size_t n = utf8::white_space_at(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    return s;
}

std::string_view trim_end(std::string_view s) {
    // Trimming both ends and keeping the start is the same as trimming the end.
    std::string_view both = utf8::trim_white_space(s);
    if (both.empty()) return {};
    // The subtraction needs trim_white_space to return a view into s. An all-blank s has already
    // returned above, so it never relies on where an empty view points.
    return s.substr(0, static_cast<std::size_t>(both.data() - s.data()) + both.size());
}

// False at the end of the text, so a word that ends its line does not count as followed by white
// space.
bool white_space_at(std::string_view s, std::size_t i) { return i < s.size() && utf8::white_space_at(s, i) > 0; }

// Without the marker, find gives npos and substr keeps the whole text.
std::string_view cut_before(std::string_view s, std::string_view marker) { return s.substr(0, s.find(marker)); }

// The number of leading white-space characters.
std::size_t indentation(std::string_view line) {
    // Counts characters, not bytes or display columns: a tab adds 1, just as a space does.
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t n = utf8::white_space_at(line, i);
        if (n == 0) break;
        i += n;
        ++count;
    }
    return count;
}

// The declaration text of a line, modifiers removed, and its keyword table.
struct Declaration {
    std::string_view text;
    // Points at one of the constant tables above, so it stays valid after the function returns.
    const Keyword* keywords = nullptr;
    std::size_t keyword_count = 0;
};

// Takes the table by reference to an array so that its length N is deduced and cannot drift from
// the table.
template <std::size_t N>
Declaration with(std::string_view text, const Keyword (&keywords)[N]) {
    return {text, keywords, N};
}

// Gives nullopt only for a language without rules, whatever the line holds; scan_declarations
// relies on that.
std::optional<Declaration> declaration_of(std::string_view language, std::string_view line) {
    if (language == "php") {
        // The second cut works on what the first left, so the earlier of the two markers ends the
        // text. Trimming comes first because the opening tag is looked for at the very start:
        // "<?php final class Foo {" ends up as "class Foo {".
        std::string_view d = trim_start(cut_before(cut_before(line, "//"), "#"));
        while (d.starts_with("<?php")) d.remove_prefix(5);
        d = strip_leading_words(d, {"final", "abstract", "public", "protected", "private", "static", "readonly"});
        return with(d, kPhpKeywords);
    }
    if (language == "python") {
        std::string_view d = strip_leading_words(cut_before(line, "#"), {"async"});
        return with(d, kPythonKeywords);
    }
    if (language == "rust") {
        std::string_view d = trim_start(cut_before(line, "//"));
        // A visibility with a scope is dropped up to its closing parenthesis: "pub(crate) fn
        // load()" becomes "fn load()". With no ")" on the line, the text stays as it is.
        if (d.starts_with("pub(")) {
            if (std::size_t close = d.find(')'); close != std::string_view::npos) d = trim_start(d.substr(close + 1));
        } else if (d.starts_with("pub ")) {
            d = trim_start(d.substr(4));
        }
        d = strip_leading_words(d, {"async", "unsafe", "extern"});
        return with(d, kRustKeywords);
    }
    if (language == "typescript" || language == "javascript") {
        std::string_view d = strip_leading_words(cut_before(line, "//"), {"export", "default", "declare", "abstract", "async"});
        return with(d, kScriptKeywords);
    }
    return std::nullopt;
}

constexpr std::string_view kHeadingLevels[] = {"h1", "h2", "h3", "h4", "h5", "h6"};

// A Markdown heading: 1 to 6 "#" in the first column and a name.
bool markdown_heading(std::string_view line, DeclarationFound& found) {
    std::string_view text = trim_end(line);
    std::size_t hashes = 0;
    while (hashes < text.size() && text[hashes] == '#') ++hashes;
    // Seven or more hashes are no heading, which also keeps the index into kHeadingLevels within
    // its six entries.
    if (hashes == 0 || hashes > 6) return false;
    std::string_view name = utf8::trim_white_space(text.substr(hashes));
    if (name.empty()) return false;
    found.name = name;
    found.kind = "section";
    // For "## Setup" the name is "Setup" and the detail is "h2".
    found.detail_source = kHeadingLevels[hashes - 1];
    return true;
}

// The name after a keyword, as a view into the declaration.
std::optional<std::string_view> name_view_after_keyword(std::string_view declaration, std::string_view keyword) {
    // The white-space test keeps a keyword from matching the start of a longer word: "classes" is
    // not "class".
    if (!declaration.starts_with(keyword) || !white_space_at(declaration, keyword.size())) return std::nullopt;
    std::string_view rest = trim_start(declaration.substr(keyword.size()));
    // Rejects unnamed forms such as "function (x)" and "class {".
    if (rest.empty() || rest.front() == '{' || rest.front() == '(') return std::nullopt;
    std::size_t run = 0;
    while (run < rest.size() && is_identifier_byte(rest[run])) ++run;
    // The rest starts with something that cannot be in a name, as in "const [a, b] = pair".
    if (run == 0) return std::nullopt;
    std::string_view name = rest.substr(0, run);
    while (name.starts_with('$')) name.remove_prefix(1);
    return name;
}

}  // namespace

std::string_view strip_leading_words(std::string_view text, std::initializer_list<std::string_view> words) {
    // Starts again from the first word after each removal, so modifiers may come in any order and
    // number: "public static function f" loses both. Ends once a pass removes nothing.
    for (;;) {
        text = trim_start(text);
        bool removed = false;
        for (std::string_view word : words) {
            if (text.starts_with(word) && white_space_at(text, word.size())) {
                text.remove_prefix(word.size());
                removed = true;
                break;
            }
        }
        if (!removed) return text;
    }
}

std::optional<std::string> name_after_keyword(std::string_view declaration, std::string_view keyword) {
    auto name = name_view_after_keyword(declaration, keyword);
    if (!name) return std::nullopt;
    return std::string(*name);
}

IdeSymbol make_symbol_entry(std::string_view line, std::string name, std::string_view kind, std::string_view declaration) {
    IdeSymbol s;
    // The position must be found before name is moved into the record below.
    const std::size_t at = name.empty() ? std::string_view::npos : line.find(name);
    s.column = at == std::string_view::npos ? 1 : char_column(line, at);
    // The declaration may span several lines; only the first, without its line ending, goes into
    // the detail.
    std::string_view first = declaration.substr(0, declaration.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    s.detail = truncate_utf8(utf8::trim_white_space(first), 200).text;
    s.name = std::move(name);
    s.kind = std::string(kind);
    return s;
}

void scan_declarations(std::string_view language, std::string_view text,
                       const std::function<bool(const DeclarationFound&)>& visit) {
    const bool markdown = language == "markdown";
    const bool python = language == "python";
    // Probing with an empty line settles whether the language has rules before any text is read,
    // which makes the unchecked dereference in the loop valid.
    if (!markdown && !declaration_of(language, "")) return;
    // Python's enclosing definitions: (indentation, name), innermost last.
    std::vector<std::pair<std::size_t, std::string_view>> containers;
    std::uint32_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        // A carriage return is dropped only as part of a line ending; on a last line without a
        // newline it stays.
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // A newline at the very end of the text adds no empty line: "a\n" counts as one.
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        ++number;

        const std::size_t indent = python ? indentation(line) : 0;
        // A blank or comment-only line closes no block: only code shows where a block ends.
        if (python && !utf8::trim_white_space(cut_before(line, "#")).empty())
            while (!containers.empty() && containers.back().first >= indent) containers.pop_back();
        DeclarationFound found;
        bool any = false;
        if (markdown) {
            any = markdown_heading(line, found);
        } else {
            Declaration d = *declaration_of(language, line);
            // Table order decides: the first keyword that yields a name wins, and the rest are not
            // tried.
            for (std::size_t k = 0; k < d.keyword_count && !any; ++k) {
                if (auto name = name_view_after_keyword(d.text, d.keywords[k].word)) {
                    found.name = *name;
                    found.kind = d.keywords[k].kind;
                    found.detail_source = d.text;
                    any = true;
                }
            }
        }
        if (!any) continue;
        found.line = number;
        // The unstripped line is kept because the column is counted from its real start.
        found.line_text = line;
        if (python) {
            // Read before this definition is pushed, so nothing contains itself. With "class A" at
            // indentation 0 and "def f" and "def g" at 4, reaching g drops f but keeps A, so both
            // have the container A.
            if (!containers.empty()) found.container = containers.back().second;
            containers.emplace_back(indent, found.name);
        }
        if (!visit(found)) return;
    }
}

IdeSymbol symbol_of(const DeclarationFound& found, std::string_view rel_path, std::string_view language) {
    IdeSymbol symbol = make_symbol_entry(found.line_text, std::string(found.name), found.kind, found.detail_source);
    symbol.language = std::string(language);
    symbol.rel_path = std::string(rel_path);
    symbol.line = found.line;
    // The scan does not look for the end of a body, so a symbol ends on the line it starts.
    symbol.end_line = found.line;
    if (found.container) symbol.container_name = std::string(*found.container);
    return symbol;
}

ExtractedSymbols extract_symbols(std::string_view rel_path, std::string_view language, std::string_view text,
                                 std::size_t max_symbols) {
    ExtractedSymbols out;
    scan_declarations(language, text, [&](const DeclarationFound& found) {
        // Tested before adding, so exactly max_symbols declarations are not reported as truncated;
        // one more sets the flag and stops the scan.
        if (out.symbols.size() >= max_symbols) {
            out.truncated = true;
            return false;
        }
        out.symbols.push_back(symbol_of(found, rel_path, language));
        return true;
    });
    return out;
}

}  // namespace qm::ide

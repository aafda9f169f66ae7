/*
 * Answers definition, hover, outline and usage requests by reading the repository's files at the
 * time of the call. The position-based requests first go through `resolve_symbol_position`, which
 * checks the path, reads the file and takes the identifier. The repository-wide searches then list
 * the language family's files, collect matches per file through `over_files` and merge them under
 * a limit. Definitions are matched without regard to ASCII case or a leading "$", while usages
 * must match the identifier exactly. Per-file failures in those searches are dropped, but failures
 * on the requested file reach the caller.
 */
#include "features/ide/symbols/lookups.hpp"

#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/language.hpp"
#include "features/ide/symbols/extract.hpp"
#include "features/ide/symbols/identifiers.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kUsageSource = "QVX symbol index";

// The lookup key of a name: leading "$" removed, ASCII letters lowered.
std::string definition_key(std::string_view name) {
    while (name.starts_with('$')) name.remove_prefix(1);
    // Lowering here is a precondition of `contains_folded`, which derives the upper-case form of
    // the key's first byte from the lower-case one.
    return utf8::ascii_lower(name);
}

// Whether `text` holds `key` (already lower case) with ASCII letters compared in either case.
bool contains_folded(std::string_view text, std::string_view key) {
    // This has to come first, since `front()` on an empty view is undefined.
    if (key.empty()) return true;
    const char first = key.front();
    const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    for (std::size_t i = 0; i + key.size() <= text.size(); ++i) {
        // Jump to the next place either case of the first byte stands.
        const char* rest = text.data() + i;
        // The number of start positions that still leave room for the key. With 10 bytes of text,
        // a key of 4 and i = 3 it is 4: starts 3 to 6, so the comparison below stays inside the
        // text.
        const std::size_t left = text.size() - i - key.size() + 1;
        const void* a = std::memchr(rest, first, left);
        const void* b = upper == first ? nullptr : std::memchr(rest, upper, left);
        const char* hit = static_cast<const char*>(a);
        // The earlier of the two hits is taken; taking the later one would jump over a possible
        // match. If the comparison at the hit fails, the loop's increment resumes one byte after
        // it.
        if (b && (!hit || static_cast<const char*>(b) < hit)) hit = static_cast<const char*>(b);
        if (!hit) return false;
        i = static_cast<std::size_t>(hit - text.data());
        if (utf8::ascii_iequals(text.substr(i, key.size()), key)) return true;
    }
    return false;
}

// Consumes the symbol: its strings are moved out, so the caller must not use them afterwards.
IdeDefinition to_definition(IdeSymbol&& s) {
    return {std::move(s.rel_path), s.line, s.column, std::move(s.name), std::move(s.kind), std::move(s.language),
            std::move(s.detail)};
}

std::string repo_text(const fs::path& root) { return path_to_lossy_string(root); }

}  // namespace

std::vector<IdeCandidateFile> family_files(const fs::path& root, std::string_view language) {
    std::vector<IdeCandidateFile> files = refactor_candidate_files(root);
    // `refactor_candidate_files` covers all languages; filtering here keeps definition and usage
    // searches on the same set of files.
    std::erase_if(files, [&](const IdeCandidateFile& f) { return !same_language_family(f.language, language); });
    return files;
}

std::optional<std::string> candidate_text(const IdeCandidateFile& file) {
    try {
        // Read below the root the walk started at, never through a link on the way.
        const std::string& joined = file.path.native();
        // The root is recovered by cutting the relative path and its separator off the full path:
        // "/repo/src/a.ts" with "src/a.ts" gives 14 - 8 - 1 = 5 bytes, "/repo". The strict size
        // test keeps that subtraction from wrapping below zero, and a path that does not end in
        // `rel_path` is passed over.
        if (joined.size() <= file.rel_path.size() || !joined.ends_with(file.rel_path)) return std::nullopt;
        const fs::path root(joined.substr(0, joined.size() - file.rel_path.size() - 1));
        auto read = read_editable_text_file(root, file.rel_path);
        if (!read) return std::nullopt;
        return std::move(read->text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

SymbolPosition resolve_symbol_position(const fs::path& root, std::string_view rel_path, std::uint32_t line,
                                       std::uint32_t column) {
    // The path is refused as the caller wrote it, before it is resolved or anything is read.
    reject_reserved_ide_path(rel_path);
    SymbolPosition pos{ide_resolve_repo_path(root, rel_path), {}, {}, {}};
    auto language = language_for_path(pos.path.abs_path);
    if (!language) throw AppError::invalid(fmt::format("path '{}' is not a supported language file", pos.path.rel_path));
    pos.language = *language;
    auto file = read_editable_text_file(pos.path);
    if (!file) throw AppError::invalid(not_editable_message(pos.path.rel_path));
    pos.file = std::move(*file);
    // Runs after the text has settled in `pos.file`. The identifier comes back as its own string,
    // so moving the returned struct leaves no view into the text behind.
    pos.identifier = identifier_at(pos.file.text, line, column);
    return pos;
}

SymbolDefinitions find_symbol_definitions(const fs::path& root, std::string_view language, std::string_view name) {
    const std::string key = definition_key(name);
    const std::vector<IdeCandidateFile> files = family_files(root, language);
    // Each file's matches, one more than the limit at most (enough to tell a cut).
    auto found = over_files<std::vector<IdeDefinition>>(files, [&](const IdeCandidateFile& f) {
        std::vector<IdeDefinition> out;
        // Each file is read inside its own callback, and its text lives only that long; matches
        // must therefore own their strings, which the built `IdeDefinition` does.
        auto text = candidate_text(f);
        // A declared name stands in its line: a file without the key anywhere declares none.
        if (!text || !contains_folded(*text, key)) return out;
        // Only the file's first kSymbolsPerFile declarations take part; only those that match
        // are built.
        std::size_t seen = 0;
        scan_declarations(f.language, *text, [&](const DeclarationFound& found) {
            // Counts every declaration, matching or not, before the name is compared. Returning
            // false ends the scan, so the 201st declaration stops it even if no match was found.
            if (seen++ >= kSymbolsPerFile) return false;
            std::string_view name = found.name;
            while (name.starts_with('$')) name.remove_prefix(1);
            // Skips a non-matching declaration but returns true, so that the scan goes on.
            if (!utf8::ascii_iequals(name, key)) return true;
            out.push_back(to_definition(symbol_of(found, f.rel_path, f.language)));
            return out.size() <= kDefinitionLimit;
        });
        return out;
    });
    SymbolDefinitions all;
    for (auto& file : found) {
        for (IdeDefinition& d : file) {
            // The check stands before the push, so `truncated` means a further definition really
            // exists: exactly 200 leave it false, and the 201st sets it.
            if (all.definitions.size() >= kDefinitionLimit) {
                all.truncated = true;
                return all;
            }
            all.definitions.push_back(std::move(d));
        }
    }
    return all;
}

IdeDefinitionLookup definition_lookup(const fs::path& root, std::string_view rel_path, std::uint32_t line,
                                      std::uint32_t column) {
    SymbolPosition pos = resolve_symbol_position(root, rel_path, line, column);
    // The definition under the cursor is not filtered out, so asking on a declaration can return
    // that same declaration.
    SymbolDefinitions found = find_symbol_definitions(root, pos.language, pos.identifier);
    return {repo_text(root), pos.path.rel_path, std::string(pos.language), pos.identifier,
            std::move(found.definitions), found.truncated};
}

IdeHoverInfo build_hover_info(const fs::path& root, std::string_view rel_path, std::uint32_t line, std::uint32_t column) {
    // The lookup validates the position and throws for a bad one, so `line` is at least 1 below
    // and `lines[line - 1]` cannot wrap.
    IdeDefinitionLookup lookup = definition_lookup(root, rel_path, line, column);
    IdeHoverInfo hover;
    if (!lookup.definitions.empty()) {
        const IdeDefinition& first = lookup.definitions.front();
        hover.contents.push_back(fmt::format("{} {}", first.kind, first.name));
        if (!first.detail.empty()) hover.contents.push_back(first.detail);
        hover.contents.push_back(fmt::format("{}:{}:{}", first.rel_path, first.line, first.column));
    } else {
        // The line itself, read again: the file may have changed since the lookup read it.
        ResolvedRepoPath path = ide_resolve_repo_path(root, rel_path);
        // A file that is no longer editable text leaves the contents empty here instead of
        // throwing, because the lookup itself has already succeeded.
        if (auto file = read_editable_text_file(path)) {
            std::vector<std::string_view> lines = split_text_lines(file->text);
            // The file may have become shorter since the lookup; the line is then left out.
            if (line <= lines.size()) hover.contents.emplace_back(utf8::trim_white_space(lines[line - 1]));
        }
    }
    hover.repo_path = std::move(lookup.repo_path);
    hover.rel_path = std::move(lookup.rel_path);
    hover.language = std::move(lookup.language);
    hover.symbol = std::move(lookup.symbol);
    hover.line = line;
    hover.column = column;
    // Moved last, after the hover text has been formatted from the first definition.
    hover.definitions = std::move(lookup.definitions);
    return hover;
}

IdeDocumentSymbols collect_document_symbols(const fs::path& root, std::string_view rel_path,
                                            std::optional<std::uint32_t> max_symbols) {
    reject_reserved_ide_path(rel_path);
    ResolvedRepoPath path = ide_resolve_repo_path(root, rel_path);
    // A path without a known language is accepted here, unlike in `resolve_symbol_position`, since
    // an outline needs no language family.
    const std::string_view language = language_for_path(path.abs_path).value_or("text");
    auto file = read_editable_text_file(path);
    if (!file) throw AppError::invalid(not_editable_message(path.rel_path));
    ExtractedSymbols found = extract_symbols(path.rel_path, language, file->text, effective_limit(max_symbols));
    return {repo_text(root), path.rel_path, std::string(language), std::move(found.symbols), found.truncated};
}

IdeRefactorFindUsagesResult find_symbol_usages(const fs::path& root, std::string_view rel_path, std::uint32_t line,
                                               std::uint32_t column, bool include_declaration,
                                               std::optional<std::uint32_t> max_results) {
    SymbolPosition pos = resolve_symbol_position(root, rel_path, line, column);
    const std::uint32_t limit = effective_limit(max_results);
    // A reference into `pos`, which must stay alive and unmoved while the callbacks below use it.
    const std::string& word = pos.identifier;
    std::vector<IdeDefinition> declarations;
    // The repository-wide definition search is paid for only when its positions are needed for
    // leaving declarations out.
    if (!include_declaration) declarations = find_symbol_definitions(root, pos.language, word).definitions;
    auto is_declaration = [&](std::string_view rel, std::uint32_t l, std::uint32_t c) {
        // Definitions were matched more loosely than usages, so the list may hold other spellings.
        // Comparing file, line and column removes only occurrences that stand exactly at a
        // declaration.
        for (const IdeDefinition& d : declarations)
            if (d.line == l && d.column == c && d.rel_path == rel) return true;
        return false;
    };

    const std::vector<IdeCandidateFile> files = family_files(root, pos.language);
    auto found = over_files<std::vector<IdeRefactorUsage>>(files, [&](const IdeCandidateFile& f) {
        std::vector<IdeRefactorUsage> out;
        auto text = candidate_text(f);
        // A cheap exact search first: a file without the word's bytes is not split into lines.
        if (!text || text->find(word) == std::string::npos) return out;
        std::uint32_t number = 0;
        for (std::string_view row : split_text_lines(*text)) {
            ++number;
            for (std::size_t at : word_match_offsets(row, word)) {
                // Converted to characters before the comparison, because `is_declaration` and the
                // caller work in character columns, not byte offsets.
                const std::uint32_t col = char_column(row, at);
                if (is_declaration(f.rel_path, number, col)) continue;
                std::string window = line_excerpt(row, at).text;
                // An identifier holds only ASCII bytes, so its byte length is also its length in
                // characters. A "$user" at column 5 ends at 10, one past its last character.
                out.push_back({f.rel_path, number, col, number,
                               col + static_cast<std::uint32_t>(word.size()), word,
                               "reference", window, window, std::string(kUsageSource)});
                // Keeps one usage more than the limit, so the merge can tell a cut from an exact
                // fit even when one file holds them all. Skipped declarations were never added and
                // do not use up the limit.
                if (out.size() > limit) return out;
            }
        }
        return out;
    });

    IdeRefactorFindUsagesResult result;
    result.repo_path = repo_text(root);
    result.rel_path = pos.path.rel_path;
    result.language = std::string(pos.language);
    result.symbol = word;
    for (auto& file : found) {
        for (IdeRefactorUsage& usage : file) {
            // With a limit of 2 and three usages, the third one ends up here: two are returned,
            // and `total_references` is 2, the number returned and not the number existing.
            if (result.references.size() >= limit) {
                result.truncated = true;
                result.notes.push_back(fmt::format("usage search stopped at {} references", limit));
                result.total_references = static_cast<std::uint32_t>(result.references.size());
                return result;
            }
            result.references.push_back(std::move(usage));
        }
    }
    result.total_references = static_cast<std::uint32_t>(result.references.size());
    return result;
}

}  // namespace qm::ide

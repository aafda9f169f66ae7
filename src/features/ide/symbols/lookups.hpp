#pragma once
// The built-in language features for the identifier under the cursor, without a language server:
// where it is declared (definition lookup and hover) and where it is used (usage search), across
// the repository's files of the same language family ("typescript" and "javascript" count as
// one). Everything is read again on each call; nothing is cached. A file that cannot be read or
// is not editable text never fails a search: it is passed over.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ide/path_gate.hpp"
#include "features/ide/refactor_records.hpp"
#include "features/ide/symbol_records.hpp"

namespace qm::ide {

inline constexpr std::size_t kSymbolsPerFile = 200;
inline constexpr std::size_t kDefinitionLimit = 200;

// The file a position is in, read, and the identifier there.
struct SymbolPosition {
    ResolvedRepoPath path;
    std::string_view language;
    EditableTextFile file;
    std::string identifier;  // as written, a leading "$" kept
};

// Refuses a reserved path, resolves it in the root, requires a language and editable text, and
// takes the identifier at the 1-based line and column. Throws the path gate's errors, AppError
// Invalid "path '{}' is not a supported language file" and "path '{}' is not an editable UTF-8
// file", the read's Io error, and identifier_at's errors.
SymbolPosition resolve_symbol_position(const std::filesystem::path& root, std::string_view rel_path,
                                       std::uint32_t line, std::uint32_t column);

struct SymbolDefinitions {
    std::vector<IdeDefinition> definitions;  // in walk order, then line order; at most kDefinitionLimit
    bool truncated = false;
};

// The declarations whose name, leading "$" removed and ASCII letters folded, equals `name`
// treated the same way (User, user and $user meet), in the candidate files of the language's
// family (the first kSymbolsPerFile symbols of each).
SymbolDefinitions find_symbol_definitions(const std::filesystem::path& root, std::string_view language,
                                          std::string_view name);

IdeDefinitionLookup definition_lookup(const std::filesystem::path& root, std::string_view rel_path, std::uint32_t line,
                                      std::uint32_t column);

// The lookup as hover text: the first definition's "kind name", its detail when there is one
// and "rel_path:line:column"; without a definition the line itself, trimmed.
IdeHoverInfo build_hover_info(const std::filesystem::path& root, std::string_view rel_path, std::uint32_t line,
                              std::uint32_t column);

// The outline of one file: its declarations, at most `max_symbols` (absent 200, 0 counts as 1,
// above 1000 as 1000). A file without a language is "text" and has none.
IdeDocumentSymbols collect_document_symbols(const std::filesystem::path& root, std::string_view rel_path,
                                            std::optional<std::uint32_t> max_symbols);

// The identifier's exact whole-word occurrences ("$user" and "user" are different words) in the
// candidate files of the family, each a usage of kind "reference" from "QVX symbol index"; with
// `include_declaration` false the occurrences that stand where a definition of it does are left
// out. At most `max_results` (as max_symbols); reaching it sets `truncated` with the note "usage
// search stopped at {} references". Throws resolve_symbol_position's errors.
IdeRefactorFindUsagesResult find_symbol_usages(const std::filesystem::path& root, std::string_view rel_path,
                                               std::uint32_t line, std::uint32_t column, bool include_declaration,
                                               std::optional<std::uint32_t> max_results);

}  // namespace qm::ide

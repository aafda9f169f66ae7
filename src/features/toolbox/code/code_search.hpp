#pragma once
// Searching one repository's files as a plain folder (nothing of Git is opened; its ".git"
// folder and any folder whose name ends in ".git" are left out): lines holding a literal text,
// lines a pattern matches, declarations whose name holds a text, and which code-intelligence
// index files it keeps. Each call walks the tree afresh, links never followed, entries and files
// that cannot be read (or are not UTF-8) passed over; hits come in walk order, then line order.
#include <cstdint>
#include <string>
#include <vector>

#include "features/toolbox/code/code_records.hpp"

namespace qm::toolbox {

// Lines holding `query` (trimmed; case-sensitive). Empty when the trimmed query is. Stops after
// the hit that reaches `limit` (0 stops after the first) or after 20,000 files.
std::vector<CodeSearchHit> code_plaintext_search(const std::string& repo, const std::string& query, std::uint32_t limit);

// Lines the regular expression `pattern` (trimmed) matches, under the match limit of patterns
// from users. Empty when the trimmed pattern is. Throws AppError Invalid "regex: {}" with the
// engine's message when it does not compile.
std::vector<CodeSearchHit> code_treesitter_search(const std::string& repo, const std::string& pattern,
                                                  std::uint32_t limit);

// Declarations ("fn", "function", "class", "struct", "enum", "trait", "impl", "interface", "def",
// "const", "let", "var", then a name) whose name holds `query` after at least one identifier
// character and is followed by white space, "(", ":", "<" or "{"; one hit per line at most.
// Empty when the trimmed query is. At most 10,000 files.
std::vector<CodeSymbolHit> code_symbol_search(const std::string& repo, const std::string& query, std::uint32_t limit);

// The "lsif" and "scip" files of the top three folder levels (the ".git" folder included) and
// whether ".git/qvx-tantivy" exists.
CodeIntelStatus code_intel_status(const std::string& repo);

}  // namespace qm::toolbox

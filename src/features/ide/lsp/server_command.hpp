#pragma once
// Which language-server program the IDE starts for a repository and a language, with which
// arguments, where it was found and why. A project's own copy (node_modules/.bin, vendor/bin) is
// preferred to one on PATH; a PATH folder that is empty, relative or inside the repository is
// never searched, so a repository cannot plant the server the IDE runs for it. Nothing is cached:
// each call looks at the file system again.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ide/lsp_status_records.hpp"

namespace qm::ide {

// The six languages that have a server, in the order their statuses are listed.
inline constexpr std::array<std::string_view, 6> kLspLanguages = {"typescript", "javascript", "php",
                                                                  "json",       "css",        "html"};

// The language id of a command's argument: blanks at both ends removed, ASCII letters lowered,
// "ts" and "js" read as "typescript" and "javascript". Throws AppError Invalid "unsupported
// language server language '{}'" with the argument as given.
std::string_view parse_lsp_language(std::string_view text);

// A command record: the four inputs copied, `display_command` the command as one line (an
// element holding white space in double quotes), `available` true. Every server command is
// built here.
LanguageServerCommand new_language_server_command(std::string_view language, std::vector<std::string> command,
                                                  std::string_view source, std::string_view note);

// The first regular file called `name` (links followed; execute permission plays no part) in an
// absolute folder of PATH that lies outside `repo_root`; nothing when PATH is unset or no folder
// holds one. The server then starts from this path.
std::optional<std::filesystem::path> command_on_path(const std::string& name, const std::filesystem::path& repo_root);

// One of the css, json and html servers of the vscode-langservers-extracted package by its
// program name: the project's node_modules/.bin copy, else one on PATH.
std::optional<LanguageServerCommand> resolve_vscode_language_server(const std::filesystem::path& repo_root,
                                                                    std::string_view language,
                                                                    const std::string& server_name);

// The server command for a canonical root and a language id (compared exactly); nothing for a
// language without a server or without an installed one.
std::optional<LanguageServerCommand> resolve_language_server_command(const std::filesystem::path& repo_root,
                                                                     std::string_view language);

}  // namespace qm::ide

#pragma once
// What the language-server commands answer besides a request's outcome: the status of one
// language's server in a repository (registered or not), the six statuses of a repository, the
// diagnostics the servers of a repository published, and a repository file named as a server
// document.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/ide/lsp_status_records.hpp"

namespace qm::ide {

// The status of the language's server for a canonical root, whether or not one was started.
// Throws the trust record's errors and language_server_exit_status's.
LanguageServerStatus language_server_status(const std::filesystem::path& root, std::string_view language);

// The six statuses in the order of kLspLanguages.
std::vector<LanguageServerStatus> list_language_server_statuses(const std::filesystem::path& root);

// Copies of the cached diagnostics of the root's servers (of one language, of one "/"-separated
// relative path, when given), by relative path (none counting as "") and then by time.
std::vector<LanguageServerDiagnostics> list_lsp_diagnostics(const std::filesystem::path& root,
                                                            std::optional<std::string_view> language,
                                                            std::optional<std::string_view> rel_path);

// "file://" and, per component of the absolute path, "/" and its bytes with controls, space,
// '"', '`', '#', '%', '/', '<', '>', '?', '\', '{', '}', DEL and every byte from 0x80 as %XX;
// "file:///" for the root folder. Throws AppError Invalid "could not convert '{}' to file URI"
// for a relative path.
std::string lsp_file_uri(const std::filesystem::path& abs_path);

// {"textDocument": {"uri": ...}} for a repository file, which must be of the server's language
// ("typescript" and "javascript" count as one; a file without a language passes). Throws the
// path gate's errors, AppError Invalid "path '{}' is a {} file, not a {} language server
// document", and lsp_file_uri's.
nlohmann::json lsp_document_uri(const std::filesystem::path& root, std::string_view language, std::string_view rel_path);

// The item when it is a JSON object; else AppError Invalid "completion item must be a JSON
// object".
const nlohmann::json& require_completion_item_object(const nlohmann::json& item);

}  // namespace qm::ide

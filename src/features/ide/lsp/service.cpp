/*
 * Answers queries about language servers from the shared registry and turns repository files into
 * document parameters for a request. Status and diagnostics lookups read registry entries under
 * the registry lock and return values, so callers hold no lock afterwards. A language without an
 * entry has its status worked out from the file system instead. Document requests pass the path
 * gate, then a language check, and end in a percent-encoded file URI.
 */
#include "features/ide/lsp/service.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ide/language.hpp"
#include "features/ide/lsp/registry.hpp"
#include "features/ide/lsp/server_command.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

// '%' is in the set so that a percent sign in a file name becomes %25 and decoding the URI gives
// the name back.
bool needs_escape(unsigned char c) {
    if (c <= 0x1F || c >= 0x7F) return true;
    return std::string_view(" \"`#%/<>?\\{}").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

LanguageServerStatus language_server_status(const fs::path& root, std::string_view language) {
    // Loaded before the lock is taken, so other users of the registry do not wait for it.
    const bool trusted = load_ide_trust_record(root).trusted;
    {
        LanguageServerRegistry& registry = language_server_registry();
        std::lock_guard guard(registry.lock);
        auto it = registry.entries.find(lsp_registry_key(root, language));
        // The status is built while the guard is still held, because it reads the entry in place.
        if (it != registry.entries.end()) return registered_language_server_status(it->second, trusted);
    }
    // Resolving looks at the file system: done without the registry lock.
    return stopped_language_server_status(root, language, trusted);
}

std::vector<LanguageServerStatus> list_language_server_statuses(const fs::path& root) {
    std::vector<LanguageServerStatus> out;
    for (std::string_view language : kLspLanguages) out.push_back(language_server_status(root, language));
    return out;
}

std::vector<LanguageServerDiagnostics> list_lsp_diagnostics(const fs::path& root, std::optional<std::string_view> language,
                                                            std::optional<std::string_view> rel_path) {
    const std::string repo = path_to_lossy_string(root);
    std::vector<LanguageServerDiagnostics> out;
    {
        LanguageServerRegistry& registry = language_server_registry();
        std::lock_guard guard(registry.lock);
        for (auto& [key, entry] : registry.entries) {
            if (entry.repo_path != repo || (language && entry.language != *language)) continue;
            // Lock order is registry first, then the channel's cache. Code that takes both the
            // other way round could deadlock with this loop.
            std::lock_guard cache(entry.channel->diagnostics_lock);
            for (const auto& [uri, record] : entry.channel->diagnostics) {
                // A record without a relative path compares unequal to any given path, so a path
                // filter also drops documents outside the root.
                if (rel_path && record.rel_path != *rel_path) continue;
                out.push_back(record);
            }
        }
    }
    // The times are compared as text. Records equal in path and time keep the order in which the
    // maps gave them.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const std::string_view ra = a.rel_path ? std::string_view(*a.rel_path) : std::string_view();
        const std::string_view rb = b.rel_path ? std::string_view(*b.rel_path) : std::string_view();
        if (ra != rb) return ra < rb;
        return a.updated_at < b.updated_at;
    });
    return out;
}

std::string lsp_file_uri(const fs::path& abs_path) {
    if (!abs_path.is_absolute())
        throw AppError::invalid(fmt::format("could not convert '{}' to file URI", path_to_lossy_string(abs_path)));
    std::string uri = "file://";
    bool any = false;
    for (const fs::path& part : abs_path.relative_path()) {
        const std::string& bytes = part.native();
        if (bytes.empty()) continue;
        any = true;
        uri += '/';
        for (unsigned char c : bytes) {
            if (needs_escape(c)) uri += fmt::format("%{:02X}", c);
            else uri += static_cast<char>(c);
        }
    }
    if (!any) uri += '/';
    return uri;
}

json lsp_document_uri(const fs::path& root, std::string_view language, std::string_view rel_path) {
    reject_reserved_ide_path(rel_path);
    ResolvedRepoPath path = ide_resolve_repo_path(root, rel_path);
    // The check runs only when the path has a known language, so a file of an unknown kind goes
    // through to the server.
    if (auto file_language = language_for_path(path.abs_path);
        file_language && !same_language_family(*file_language, language)) {
        throw AppError::invalid(fmt::format("path '{}' is a {} file, not a {} language server document", path.rel_path,
                                            *file_language, language));
    }
    return {{"textDocument", {{"uri", lsp_file_uri(path.abs_path)}}}};
}

// Returns the caller's own object, so the reference lives only as long as the argument.
const json& require_completion_item_object(const json& item) {
    if (!item.is_object()) throw AppError::invalid("completion item must be a JSON object");
    return item;
}

}  // namespace qm::ide

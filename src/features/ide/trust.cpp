/*
 * Loads, checks and stores the user's trust decision for a repository, one JSON file for each
 * root. The root's path chooses the file and must also match the path written in the record, and
 * both loading and storing build their answer through that same check. require_ide_trust turns a
 * missing decision into an error, while repo_trusted_by_user turns a failure into false. No
 * decision is cached here, so a changed one counts from the next call.
 */
#include "features/ide/trust.hpp"

#include <fmt/format.h>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust_history_records.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

IdeTrustStatus status_of(const fs::path& root, const fs::path& file, const IdeTrustRecord& record) {
    const std::string root_text = path_to_lossy_string(root);
    // A file copied from another repository's name (or edited by hand) trusts nothing here.
    const bool trusted = record.trusted && record.read_write_trusted && record.repo_path == root_text;
    // Both flags carry the combined value, so a record with just one of them set reads as trusting
    // nothing.
    return {root_text, trusted, trusted, "user_config", path_to_lossy_string(file), record.updated_at};
}

}  // namespace

fs::path ide_trust_user_config_path(const fs::path& root) { return ide_trust_store_path(path_to_lossy_string(root)); }

IdeTrustStatus load_ide_trust_record(const fs::path& root) {
    const fs::path file = ide_trust_user_config_path(root);
    auto text = records::read_store_file(file);
    if (!text) return {path_to_lossy_string(root), false, false, "default", path_to_lossy_string(file), std::nullopt};
    if (!utf8::is_valid(*text)) throw AppError::io("stream did not contain valid UTF-8");
    try {
        return status_of(root, file, records::from_json<IdeTrustRecord>(*text));
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
}

IdeTrustStatus require_ide_trust(const fs::path& root, std::string_view action) {
    IdeTrustStatus status = load_ide_trust_record(root);
    if (!status.trusted) throw AppError::invalid(fmt::format("IDE project trust is required for {}", action));
    return status;
}

std::string proposed_command_refusal(std::string_view command) {
    return fmt::format(
        "The command \"{}\" was proposed by this repository's own files. Confirm it before it runs here.", command);
}

AppError proposed_command_error(std::string_view command, std::string_view more) {
    std::string text = proposed_command_refusal(command);
    if (!more.empty()) text += fmt::format(" {}", more);
    return AppError::invalid(std::move(text)).keep(fmt::format("\"{}\"", command));
}

bool repo_trusted_by_user(std::string_view repo) noexcept {
    try {
        // The store finds a decision by the text of the path, so a link or another spelling must
        // be resolved first, or it would look up a different file.
        return ide_repo_write_trusted(ide_resolve_repo_root(repo).native());
    } catch (...) {
        return false;
    }
}

IdeTrustStatus set_ide_trust(const fs::path& root, bool trusted) {
    const fs::path file = ide_trust_user_config_path(root);
    // Withdrawing trust also writes a record, with both flags false; the status then says
    // "user_config" with a time, not "default".
    const IdeTrustRecord record{1, path_to_lossy_string(root), trusted, trusted,
                                time_text::utc_offset_text(std::chrono::system_clock::now())};
    state::create_folder_all(file.parent_path());
    records::atomic_replace(file, records::to_json(record, {.pretty = true}), records::kPrivateFileMode);
    return status_of(root, file, record);
}

}  // namespace qm::ide

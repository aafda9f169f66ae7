/*
 * Turns repository and file paths into the names under which trust and history are stored, and
 * answers the trust question without throwing. Hashing gives a path of any depth one name of fixed
 * length without slashes.
 */
#include "features/ide/trust_history_records.hpp"

#include "core/config/paths.hpp"
#include "core/platform/digest.hpp"
#include "features/ide/trust.hpp"

namespace qm::ide {

// The bytes are hashed as given, so "/a" and "/a/" get different names.
std::string repo_path_digest(std::string_view repo_path) { return digest::sha256_hex(repo_path); }

std::filesystem::path local_history_folder(const std::filesystem::path& history_root, std::string_view repo_path,
                                           std::string_view rel_path) {
    return history_root / repo_path_digest(repo_path) / repo_path_digest(rel_path);
}

std::filesystem::path ide_trust_store_path(std::string_view repo_path) {
    return state::config_file_path().parent_path() / "ide-trust" / (repo_path_digest(repo_path) + ".json");
}

bool ide_repo_write_trusted(std::string_view repo_path) noexcept {
    try {
        return load_ide_trust_record(std::filesystem::path(std::string(repo_path))).trusted;
    } catch (...) {
        return false;
    }
}

}  // namespace qm::ide

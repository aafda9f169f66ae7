#include "features/ide/trust_history_records.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace qm::ide {

std::string repo_path_digest(std::string_view repo_path) { return digest::sha256_hex(repo_path); }

std::filesystem::path local_history_folder(const std::filesystem::path& history_root, std::string_view repo_path,
                                           std::string_view rel_path) {
    return history_root / repo_path_digest(repo_path) / repo_path_digest(rel_path);
}

std::vector<IdeLocalHistorySnapshot> list_local_history_snapshots(const std::filesystem::path& history_root,
                                                                  std::string_view repo_path,
                                                                  std::string_view rel_path) {
    namespace fs = std::filesystem;
    const fs::path folder = local_history_folder(history_root, repo_path, rel_path);
    std::error_code ec;
    if (!fs::exists(folder, ec)) return {};
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    if (ec) throw AppError::io(ec.message());
    std::sort(files.begin(), files.end());
    std::vector<IdeLocalHistorySnapshot> out;
    for (const fs::path& file : files) {
        auto text = records::read_store_file(file);
        if (!text) continue;
        try {
            auto snapshot = records::from_json<IdeLocalHistorySnapshot>(*text);
            if (snapshot.repo_path == repo_path && snapshot.rel_path == rel_path) out.push_back(std::move(snapshot));
        } catch (const records::ReadError&) {
        }
    }
    return out;
}

IdeLocalHistorySnapshot read_local_history_snapshot(const std::filesystem::path& history_root,
                                                    std::string_view repo_path, std::string_view rel_path,
                                                    std::string_view id) {
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos ||
        id.find('\0') != std::string_view::npos)
        throw AppError::invalid("the snapshot id must be a plain file name");
    auto text = records::read_store_file(local_history_folder(history_root, repo_path, rel_path) /
                                         (std::string(id) + ".json"));
    if (!text) throw AppError::other(fmt::format("local-history snapshot {} not found", id));
    try {
        return records::from_json<IdeLocalHistorySnapshot>(*text);
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
}

std::filesystem::path ide_trust_store_path(std::string_view repo_path) {
    return state::app_config_dir_ensure() / "ide-trust" / (repo_path_digest(repo_path) + ".json");
}

bool ide_repo_write_trusted(std::string_view repo_path) noexcept {
    try {
        auto text = records::read_store_file(ide_trust_store_path(repo_path));
        if (!text) return false;
        auto flags = records::from_json<IdeTrustRecord>(*text);
        return flags.trusted && flags.read_write_trusted;
    } catch (...) {
        return false;
    }
}

}  // namespace qm::ide

#include "features/autocommit/state.hpp"

#include <mutex>
#include <system_error>

#include "core/error/app_error.hpp"
#include "git/runner.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "core/config/folders.hpp"

namespace qm::autocommit {
namespace fs = std::filesystem;

std::optional<fs::path> autocommit_state_path() {
    auto base = dirs::config_dir();
    if (!base) return std::nullopt;
    return *base / "quillmoor" / "auto-commit-state.json";
}

AutoCommitWatchEntry load_autocommit_state() {
    auto path = autocommit_state_path();
    if (!path) return {};
    try {
        auto text = records::read_store_file(*path);
        if (!text) return {};
        return records::from_json<AutoCommitWatchEntry>(*text);
    } catch (const records::ReadError&) {
    } catch (const AppError&) {
    }
    return {};
}

void update_autocommit_state(const std::function<void(AutoCommitWatchEntry&)>& change) {
    static std::mutex lock;  // one writer of the file at a time, in this process
    std::lock_guard guard(lock);
    {
        // Most calls change nothing: they neither make the folder nor wait for other processes.
        const AutoCommitWatchEntry loaded = load_autocommit_state();
        AutoCommitWatchEntry changed = loaded;
        change(changed);
        if (changed == loaded) return;
    }
    auto path = autocommit_state_path();
    if (!path) return;
    try {
        state::create_folder_all(path->parent_path());
        // Read again and changed under the file's cross-process lock, so that a change another
        // process saves meanwhile is kept; a damaged list is set aside rather than overwritten, and
        // one that cannot be read at all is left alone.
        files::FileLock file = records::lock_store_file(*path);
        const AutoCommitWatchEntry loaded = records::load_store(
            *path, [](std::string_view text) { return records::from_json<AutoCommitWatchEntry>(text); },
            [] { return AutoCommitWatchEntry{}; });
        AutoCommitWatchEntry changed = loaded;
        change(changed);
        if (changed == loaded) return;
        records::atomic_replace(*path, records::to_json(changed, {.pretty = true}));
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::autocommit").warn("autocommit: could not save the watch list: {}", e.text());
    } catch (const records::WriteError& e) {
        log::logger("quillmoor_lib::autocommit").warn("autocommit: could not save the watch list: {}", e.what());
    }
}

std::string current_branch_name(const std::string& repo_path) {
    git::GitOutput out = git::run_git(repo_path, {"rev-parse", "--abbrev-ref", "HEAD"});
    std::string_view text = out.stdout;
    return std::string(utf8::trim_white_space(text.substr(0, text.find('\n'))));
}

}  // namespace qm::autocommit

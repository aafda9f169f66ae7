/*
 * Loads and saves the smart rules as JSON files in one folder under the user's config directory.
 * Plain loads read a file without a lock and turn a missing or blank one into default values.
 * Edits go through change_locked, which holds the file's lock from the read to the save so that
 * concurrent edits don't overwrite each other. Each repository's file is named by a hash of its
 * path, so the path is also written into the store, and load_all_smart_rules relies on it to find
 * the repository again.
 */
#include "features/automation/smart/rules_store.hpp"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/hashing.hpp"
#include "core/platform/log.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"

namespace qm::automation::smart {
namespace fs = std::filesystem;
namespace {

// Rules files hold no secret: readable as any file the user makes.
constexpr mode_t kRulesFileMode = 0644;

// An existing folder is not an error, so this can be called before every write.
void make_folders(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw AppError::io_errno(ec.value());
}

// The text of a store file, or none when nothing can be found at the path.
std::optional<std::string> read_rules_text(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    // A failed lookup counts as no file, which the parsers turn into defaults.
    if (ec) return std::nullopt;
    std::optional<std::string> text = records::read_store_file(path);
    // This is an io error and not a ReadError, so change_locked lets it pass and leaves the file
    // where it is.
    if (text && !utf8::is_valid(*text)) throw AppError::io("stream did not contain valid UTF-8");
    return text;
}

// The record a text holds; throws records::ReadError.
template <class T>
T parse_rules_text(const std::optional<std::string>& text) {
    // Blank text gives the member defaults, so count_push_threshold is 0; the text "{}" goes
    // through from_json instead and gives 5.
    if (!text || utf8::trim_white_space(*text).empty()) return T{};
    return records::from_json<T>(*text);
}

// For plain loads: a damaged file is reported but stays in place, since no lock is held to move
// it.
template <class T>
T parse_rules(const std::optional<std::string>& text) {
    try {
        return parse_rules_text<T>(text);
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
}

template <class T>
void write_rules(const fs::path& path, const T& value) {
    make_folders(path.parent_path());
    records::save_json_store(path, value, kRulesFileMode);
}

// Load, change and save under the file's lock. A damaged file is set aside, then reported.
template <class T>
T change_locked(const fs::path& path, const std::function<void(T&)>& change,
                const std::function<void(const T&)>& save) {
    make_folders(path.parent_path());
    // Held until return. Without it, two edits could start from the same text and the later save
    // would drop the earlier one.
    files::FileLock lock = records::lock_store_file(path);
    std::optional<std::string> text = read_rules_text(path);
    T value;
    try {
        value = parse_rules_text<T>(text);
    } catch (const records::ReadError& e) {
        // The change is not run and nothing is saved. The next edit finds no file and starts from
        // defaults.
        const fs::path aside = records::move_aside_invalid(path);
        log::logger("quillmoor_lib::smart").warn("rules file {} could not be read ({}); moved to {}", path.string(),
                                                 e.what(), aside.string());
        throw AppError::json(fmt::format("{}; the damaged rules file was moved aside to {}", e.what(), aside.string()));
    }
    // If this throws, the save is skipped and the file keeps its old content.
    change(value);
    save(value);
    return value;
}

}  // namespace

fs::path smart_rules_dir() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    const fs::path product = *base / "quillmoor";
    const fs::path dir = product / "smart-rules";
    std::error_code ec;
    // symlink_status doesn't follow links, so even a dangling link counts as present and is left
    // alone.
    if (fs::symlink_status(dir, ec).type() != fs::file_type::not_found && !ec) return dir;
    const fs::path legacy = product / "r9u";
    if (fs::is_directory(legacy, ec)) {
        // Moves an existing folder to the current name with its rules; if that fails, a folder is
        // made below instead.
        fs::rename(legacy, dir, ec);
        if (!ec) return dir;
    }
    make_folders(dir);
    return dir;
}

// The path is hashed as spelled, so "/a/b" and "/a/b/" get different files. The hash is padded to
// 16 hex digits: 0x1f gives repo-000000000000001f.json.
fs::path repo_smart_rules_path(std::string_view repo_path) {
    return smart_rules_dir() / fmt::format("repo-{:016x}.json", hashing::fnv1a64(repo_path));
}

RepoPolicyStore load_repo_smart_rules(const fs::path& rules_file) {
    return parse_rules<RepoPolicyStore>(read_rules_text(rules_file));
}

RepoPolicyStore read_repo_smart_rules(const std::string& repo_path) {
    return load_repo_smart_rules(repo_smart_rules_path(repo_path));
}

// Replaces the whole store without reading it first; use change_repo_smart_rules for an edit that
// must keep other changes.
void save_repo_smart_rules(const std::string& repo_path, const RepoPolicyStore& rules) {
    RepoPolicyStore copy = rules;
    copy.repo = repo_path;
    write_rules(repo_smart_rules_path(repo_path), copy);
}

RepoPolicyStore change_repo_smart_rules(const std::string& repo_path,
                                        const std::function<void(RepoPolicyStore&)>& change) {
    const fs::path path = repo_smart_rules_path(repo_path);
    return change_locked<RepoPolicyStore>(
        path,
        [&](RepoPolicyStore& rules) {
            change(rules);
            // Set after the callback, so the callback can't leave the file naming another
            // repository.
            rules.repo = repo_path;
        },
        [&](const RepoPolicyStore& rules) { write_rules(path, rules); });
}

GlobalPolicyStore load_global_policy_store() {
    return parse_rules<GlobalPolicyStore>(read_rules_text(smart_rules_dir() / "global.json"));
}

void save_global_policy_store(const GlobalPolicyStore& store) { write_rules(smart_rules_dir() / "global.json", store); }

GlobalPolicyStore change_global_policy_store(const std::function<void(GlobalPolicyStore&)>& change) {
    const fs::path path = smart_rules_dir() / "global.json";
    return change_locked<GlobalPolicyStore>(path, change,
                                            [&](const GlobalPolicyStore& store) { write_rules(path, store); });
}

// Best effort: an unreachable folder gives an empty list, and an unreadable file is skipped.
std::vector<RepoPolicyStore> load_all_smart_rules() {
    std::vector<RepoPolicyStore> out;
    fs::path dir;
    try {
        dir = smart_rules_dir();
    } catch (const AppError&) {
        return out;
    }
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // The lossy name serves only for matching; the file is opened by its real path.
        const std::string name = utf8::lossy(it->path().filename().native());
        if (!name.starts_with("repo-") || !name.ends_with(".json")) continue;
        RepoPolicyStore rules;
        try {
            rules = load_repo_smart_rules(it->path());
        } catch (const AppError&) {
            continue;
        }
        std::error_code dir_ec;
        // Skips stores that name no repository and those whose folder is gone, but keeps their
        // files.
        if (rules.repo.empty() || !fs::is_directory(rules.repo, dir_ec)) continue;
        out.push_back(std::move(rules));
    }
    return out;
}

std::string fresh_rule_id(std::string_view prefix, std::int64_t seconds,
                          const std::function<bool(const std::string&)>& taken) {
    std::string id = fmt::format("{}-{}", prefix, seconds);
    // With prefix "cron" and 1700000000 the ids tried are cron-1700000000, then cron-1700000000-2,
    // then -3, until one is free.
    for (int n = 2; taken(id); ++n) id = fmt::format("{}-{}-{}", prefix, seconds, n);
    return id;
}

std::int64_t epoch_now() {
    const std::int64_t secs = time_text::unix_now();
    // A clock set before 1970 reads as 0, keeping stored times from going negative.
    return secs < 0 ? 0 : secs;
}

}  // namespace qm::automation::smart

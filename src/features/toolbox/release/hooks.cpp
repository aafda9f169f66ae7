#include "features/toolbox/release/hooks.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/repo_files.hpp"
#include "git/repo_reads.hpp"
#include "git/repo_write/repo_write.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kPreviewLines = 20;

// Where Git looks for the hook, after refusing names that would lead out of the folder.
git::HookPlace hook_at(const std::string& repo, const std::string& hook) {
    if (hook.empty() || hook == "." || hook == ".." || hook.find('/') != std::string::npos ||
        hook.find('\\') != std::string::npos)
        throw AppError::invalid(fmt::format("hook must be a file name inside .git/hooks: {}", hook));
    return git::hook_place(repo, hook);
}

// What stands at the hook path: nothing, a symbolic link (the user's, whatever it points to), or
// an entry read as text (empty when unreadable or not UTF-8).
struct HookFile {
    bool there = false;
    bool link = false;
    std::string text;
};

HookFile look_at(const git::HookPlace& hook) {
    const fs::path path = hook.path();
    HookFile file;
    struct stat st {};
    file.link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    file.there = file.link || path_exists(path);
    if (!file.there) return file;
    // Read where the gate's walk from the hook's base judged it, never by the joined name: a hook
    // (or hook folder) that is a link is followed only while it stays there, and a FIFO is never
    // waited on. What cannot be read so shows as an empty text, as an unreadable hook does.
    auto bytes = confine::read_judged_beneath(hook.base, hook.rel, UINT64_MAX,
                                              {.trim = false, .backslash_separates = false}, /*git_folder_too=*/true);
    if (bytes && utf8::is_valid(*bytes)) file.text = std::move(*bytes);
    return file;
}

bool managed(const HookFile& file) {
    return !file.link && (file.text.find(kManagedHookMarker) != std::string::npos ||
                          file.text.find(kLegacyHookMarker) != std::string::npos);
}

ManagedHookStatus status_of(const std::string& repo, const std::string& hook, const HookFile& file) {
    ManagedHookStatus status{repo, hook, file.there, managed(file), std::nullopt};
    if (file.there) status.content_preview = first_lines(file.text, kPreviewLines);
    return status;
}

}  // namespace

ManagedHookStatus managed_hook_status(const std::string& repo, const std::string& hook) {
    std::optional<git::HookPlace> place;
    try {
        place = hook_at(repo, hook);
    } catch (const AppError& e) {
        // The status never fails: a ".git" file that names no repository holds no hook.
        if (e.kind() == ErrorKind::Invalid) throw;
    }
    return status_of(repo, hook, place ? look_at(*place) : HookFile{});
}

ManagedHookStatus managed_git_hook_install(const std::string& repo, const std::string& hook, const std::string& command) {
    const git::HookPlace place = hook_at(repo, hook);
    const HookFile existing = look_at(place);
    if (existing.there && !managed(existing))
        throw AppError::invalid(fmt::format("{} already exists and is user-authored; remove it first", hook));
    if (auto reader = git::RepoReader::open_if_repository(repo))
        if (reader->config_string("core.hooksPath"))
            throw AppError::invalid("core.hooksPath is set; Git does not run hooks from .git/hooks");
    const std::string content =
        fmt::format("#!/usr/bin/env bash\n{}\nset -e\n{}\n", kManagedHookMarker, command);
    git::write_in_git_folder(place.base, place.rel, content, 0755);
    return managed_hook_status(repo, hook);
}

ManagedHookStatus managed_git_hook_uninstall(const std::string& repo, const std::string& hook) {
    const git::HookPlace place = hook_at(repo, hook);
    if (managed(look_at(place))) git::remove_in_git_folder(place.base, place.rel);
    return managed_hook_status(repo, hook);
}

}  // namespace qm::toolbox

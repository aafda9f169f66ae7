#include "features/toolbox/release/release_status.hpp"

#include <cerrno>
#include <filesystem>

#include "core/error/app_error.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/repo_files.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;

std::vector<DependencyBotStatus> renovate_dependabot_status(const std::string& repo) {
    constexpr std::string_view kProbes[][2] = {
        {"renovate", "renovate.json"},           {"renovate", ".github/renovate.json"},
        {"renovate", ".gitlab/renovate.json"},   {"dependabot", ".github/dependabot.yml"},
        {"dependabot", ".github/dependabot.yaml"},
    };
    std::vector<DependencyBotStatus> found;
    for (const auto& probe : kProbes)
        if (path_exists(fs::path(repo) / probe[1])) found.push_back({std::string(probe[0]), true, std::string(probe[1])});
    if (found.empty()) found.push_back({"none", false, std::nullopt});
    return found;
}

std::vector<ChangesetEntry> changesets_status(const std::string& repo) {
    std::vector<ChangesetEntry> notes;
    // The folder is listed from its own descriptor and each note read where the gate's walk from
    // the repository judged it: a folder or note that is a link leading out of the repository is
    // never read through (the folder then counts as absent, the note as unreadable), and a FIFO
    // is never waited on.
    auto entries = confine::list_judged_beneath(repo, ".changeset", {.trim = false, .backslash_separates = false});
    if (!entries) {
        if (entries.error() == ENOENT || entries.error() == EXDEV) return notes;
        throw AppError::io_errno(entries.error());
    }
    for (const confine::JudgedEntry& entry : *entries) {
        if (fs::path(entry.name).extension() != ".md") continue;
        const std::string name = utf8::is_valid(entry.name) ? entry.name : std::string();
        if (name.starts_with("README")) continue;
        const std::string text = read_utf8_beneath(repo, ".changeset/" + entry.name).value_or(std::string());
        ChangesetEntry note{name, "", text};
        if (std::string_view(text).starts_with("---")) {
            const std::size_t closing = text.find("---", 3);
            if (closing != std::string::npos) {
                note.front_matter = text.substr(3, closing - 3);
                note.body = text.substr(closing + 3);
            }
        }
        note.front_matter = std::string(utf8::trim_white_space(note.front_matter));
        note.body = std::string(utf8::trim_white_space(note.body));
        notes.push_back(std::move(note));
    }
    return notes;
}

ReleasePleaseStatus release_please_status(const std::string& repo) {
    return {path_exists(fs::path(repo) / "release-please-config.json"),
            path_exists(fs::path(repo) / ".release-please-manifest.json"), repo};
}

}  // namespace qm::toolbox

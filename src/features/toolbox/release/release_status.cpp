#include "features/toolbox/release/release_status.hpp"

#include <cerrno>
#include <filesystem>

#include "core/error/app_error.hpp"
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
    const fs::path folder = fs::path(repo) / ".changeset";
    if (!path_exists(folder)) return notes;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw AppError::io_errno(ec.value());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        const fs::path& path = it->path();
        if (path.extension() != ".md") continue;
        const std::string name_bytes = path.filename().native();
        const std::string name = utf8::is_valid(name_bytes) ? name_bytes : std::string();
        if (name.starts_with("README")) continue;
        const std::string text = read_text_or_empty(path);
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
    if (ec) throw AppError::io_errno(ec.value());
    return notes;
}

ReleasePleaseStatus release_please_status(const std::string& repo) {
    return {path_exists(fs::path(repo) / "release-please-config.json"),
            path_exists(fs::path(repo) / ".release-please-manifest.json"), repo};
}

}  // namespace qm::toolbox

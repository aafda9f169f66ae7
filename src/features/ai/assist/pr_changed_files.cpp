/*
 * Lists changed paths from one of two sources: a range diff when a base is given, or the working
 * tree's status when there is no base or Git rejects the range.
 */
#include "features/ai/assist/pr_changed_files.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/file_status.hpp"
#include "git/runner.hpp"

namespace qm::ai {

std::vector<std::string> pr_changed_files(const std::string& repo, const std::optional<std::string>& base_ref,
                                          const std::optional<std::string>& source_ref) {
    if (base_ref) {
        // Three dots compare the source with its merge base, so commits made only on the base
        // since the branches split add no files.
        const std::string range = fmt::format("{}...{}", *base_ref, source_ref.value_or("HEAD"));
        git::GitOutput out;
        try {
            // --end-of-options: a ref that begins with "-" is still a revision.
            // core.quotePath off: a path with non-ASCII characters is listed as itself, not as octal
            // escapes in quotes that name no file.
            out = git::run_git(repo, {"diff", "--name-only", "--end-of-options", range}, {.config = {{"core.quotePath", "false"}}});
        } catch (const AppError& e) {
            throw AppError::other(e.text());
        }
        // A successful diff is final even when it lists nothing; only a nonzero exit code falls
        // through to the status.
        if (out.exit_code == 0) {
            std::vector<std::string> files;
            for (std::size_t at = 0; at < out.stdout.size();) {
                auto end = out.stdout.find('\n', at);
                // The last line may lack a newline: in "a.c\nb.c" the second path ends at size 7,
                // and `at` becomes 8, which ends the loop.
                if (end == std::string::npos) end = out.stdout.size();
                const auto line = utf8::trim_white_space(std::string_view(out.stdout).substr(at, end - at));
                if (!line.empty()) files.emplace_back(line);
                at = end + 1;
            }
            return files;
        }
    }
    const auto groups = git::repo_file_statuses(repo);
    std::vector<std::string> files;
    for (const auto* group : {&groups.staged, &groups.unstaged, &groups.untracked})
        for (const auto& entry : *group) files.push_back(entry.path);
    // `std::unique` removes only neighbours, so sorting must come first. A file staged and then
    // edited again can appear in two groups.
    std::ranges::sort(files);
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

}  // namespace qm::ai

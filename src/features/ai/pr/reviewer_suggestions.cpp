/*
 * Runs one git log per changed file and tallies the author addresses in a map shared by all the
 * files, then sorts and cuts that tally. A log that exits with an error costs only its own file,
 * while an AppError from the runner ends the whole call. The source text in the result tells the
 * caller whether history was consulted or there was nothing to look at.
 */
#include "features/ai/pr/reviewer_suggestions.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/pr_changed_files.hpp"
#include "features/ai/assist/repo_source_files.hpp"
#include "git/runner.hpp"

namespace qm::ai {

ReviewerSuggestions pr_reviewer_suggestions(const std::string& repo, const std::optional<std::string>& base_ref,
                                            const std::optional<std::string>& source_ref,
                                            const std::optional<std::string>& me) {
    std::vector<std::string> files;
    try {
        files = pr_changed_files(repo, base_ref, source_ref);
    } catch (const std::exception&) {
        // A folder that is no repository, or refs that cannot be compared: nothing to look at.
    }
    // A failed comparison and an empty diff both end here, so the caller sees the same answer for
    // them.
    if (files.empty()) return {{}, std::string(kReviewerSourceNoFiles)};

    // An absent or empty `me` gives an empty key, which switches the exclusion below off.
    const std::string my_key = me ? utf8::to_lower(*me) : std::string();
    std::map<std::string, ReviewerCandidate> authors;  // by address, in byte order
    // Resized only when longer, because resize would pad a shorter list with empty paths.
    if (files.size() > kReviewerFilesExamined) files.resize(kReviewerFilesExamined);
    for (const std::string& file : files) {
        git::GitOutput out;
        try {
            // The commits that changed this path, each one address: no signature check among the
            // lines, and no history of another name followed, whatever the user's log settings.
            out = git::run_git(repo,
                               {"log", "--no-show-signature", "--pretty=format:%ae", "-n",
                                std::to_string(kReviewerCommitsPerFile), "--", file},
                               {.config = {{"log.follow", "false"}, {"i18n.logOutputEncoding", "UTF-8"}}});
        } catch (const AppError& e) {
            throw AppError::other(e.text());
        }
        if (out.exit_code != 0) continue;
        // Fresh for each file, so an author gains one touched file per file but one commit per
        // line. Three commits in one file and one in another end as recent_commits 4 and
        // touched_files 2.
        std::set<std::string> counted;
        for (std::string_view raw : text_lines(out.stdout)) {
            const std::string_view line = utf8::trim_white_space(raw);
            if (line.empty()) continue;
            if (!my_key.empty() && utf8::to_lower(line) == my_key) continue;
            ReviewerCandidate& c = authors[std::string(line)];
            c.author = std::string(line);
            ++c.recent_commits;
            if (counted.insert(c.author).second) ++c.touched_files;
        }
    }
    ReviewerSuggestions out;
    out.source = std::string(kReviewerSourceLog);
    for (auto& [_, c] : authors) out.candidates.push_back(std::move(c));
    // Three files with 3 commits rank above two files with 30. The sort must be stable: authors
    // equal in both counts keep the map's byte order, so the same history gives the same list.
    std::ranges::stable_sort(out.candidates, [](const ReviewerCandidate& a, const ReviewerCandidate& b) {
        if (a.touched_files != b.touched_files) return a.touched_files > b.touched_files;
        return a.recent_commits > b.recent_commits;
    });
    // Cut only after sorting, so the ones dropped are the lowest ranked.
    if (out.candidates.size() > kReviewerCandidates) out.candidates.resize(kReviewerCandidates);
    return out;
}

}  // namespace qm::ai

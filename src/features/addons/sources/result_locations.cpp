/*
 * Findings are checked in two layers here. The outer function walks every list of locations in a
 * command result, picks the repository each one must belong to from the scope, and passes both to
 * the resolver. The resolver runs its text checks first and only then touches the disk, walking
 * the path one component at a time. A passing location keeps nothing of the resolved path; only
 * its repository field is rewritten to the label.
 */
#include "features/addons/sources/result_locations.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/platform/confine.hpp"
#include "features/addons/sources/repository_reads.hpp"

namespace qm::addons {
namespace {

namespace fs = std::filesystem;

std::unexpected<SourceReadError> fail(std::string code, std::string message) {
    // The code comes first in the arguments but second in SourceReadError, so the two strings swap
    // places here.
    return std::unexpected(SourceReadError{std::move(message), std::move(code)});
}

auto missing_file_error() { return fail("location_missing_file", "That file is not in the selected repository any more."); }

}  // namespace

std::expected<fs::path, SourceReadError> resolve_result_location(const fs::path& repository, std::string_view label,
                                                                 const SourceLocation& location) {
    // An empty repository field counts as a match; validate_result_locations fills in the label
    // afterwards.
    if (!location.repository.empty() && location.repository != label)
        return fail("location_stale_repository", "This result belongs to a repository that is no longer open.");
    // Lines and columns count from 1. Neither is compared with the file's real length.
    if (location.line == 0 || location.column == 0)
        return fail("location_invalid_position", "This result does not point at a real line and column.");
    if (!is_safe_repo_path(location.path))
        return fail("location_invalid_path", "This result points outside the repository, so QVX refused to open it.");
    if (location.label.size() > kLocationTextLimit || location.explanation.size() > kLocationTextLimit)
        return fail("location_text_too_long", "This result carries more text than a navigable finding may hold.");
    // Tested on the path as given, because canonical() below would fold ".." away. "/srv/../repo"
    // is absolute and still refused.
    const std::string& text = repository.native();
    bool traversal = text.empty() || text.front() != '/';
    for (const auto& part : repository) traversal = traversal || part == "..";
    if (traversal)
        return fail("workspace_root_traversal",
                    "The selected repository path is not a direct absolute folder, so QVX refused the read.");
    std::error_code ec;
    // Links in the repository's own path are resolved here, so the walk below judges only the
    // components under the root.
    const fs::path root = fs::canonical(repository, ec);
    if (ec) return fail("workspace_root_unavailable", "QVX could not resolve the selected repository folder.");
    fs::path partial = root;
    // For "src/a.cpp" the first pass takes 0 to 3 and adds "src"; the second finds no slash, is
    // clamped to the length 9, adds "a.cpp" and leaves start at 10, which ends the loop.
    for (std::size_t start = 0; start <= location.path.size();) {
        const std::size_t slash = std::min(location.path.find('/', start), location.path.size());
        partial /= location.path.substr(start, slash - start);
        start = slash + 1;
        struct stat st {};
        // lstat reports on a link itself where stat would follow it, so a link in a middle folder
        // is caught as well as one at the end.
        if (::lstat(partial.c_str(), &st) != 0) return missing_file_error();
        if (S_ISLNK(st.st_mode))
            return fail("location_symlink_blocked", "That path leaves the repository through a link, so QVX refused to open it.");
    }
    if (!fs::is_regular_file(partial, ec)) return missing_file_error();
    const fs::path real = fs::canonical(partial, ec);
    if (ec) return missing_file_error();
    // The walk has refused links already; this is a second, independent condition on the fully
    // resolved path.
    if (!confine::is_within(root, real))
        return fail("location_escape_blocked", "That path resolves outside the selected repository, so QVX refused to open it.");
    return real;
}

std::expected<CommandResult, SourceReadError> validate_result_locations(CommandResult result, const LocationScope& scope) {
    for (auto& named : result.values) {
        auto* locations = std::get_if<std::vector<SourceLocation>>(&named.value.content);
        if (!locations) continue;
        // This comes before the count, so even an empty list of locations is refused when the
        // scope names no repository.
        if (scope.saved.empty() && (!scope.selected_path || !scope.selected_label))
            return fail("location_undeclared_repository",
                        "This add-on returned navigable results for a command that does not read a repository.");
        if (locations->size() > kResultLocationLimit)
            return fail("location_limit_exceeded",
                        fmt::format("An add-on result may carry at most {} navigable findings.", kResultLocationLimit));
        for (auto& location : *locations) {
            // The pointer refers either into the scope or to the local below, which is declared
            // outside the branch so that it outlives it.
            const ScopedRepository* chosen = nullptr;
            ScopedRepository selected;
            // Saved repositories take precedence: when there are some, the selected one is not
            // consulted and the finding must name a saved label exactly.
            if (!scope.saved.empty()) {
                const auto it = std::ranges::find(scope.saved, location.repository, &ScopedRepository::label);
                if (it == scope.saved.end())
                    return fail("location_unknown_repository",
                                "This add-on returned a finding for a repository outside the authorized saved set.");
                chosen = &*it;
            } else {
                selected = {*scope.selected_path, *scope.selected_label};
                chosen = &selected;
            }
            if (auto resolved = resolve_result_location(chosen->path, chosen->label, location); !resolved)
                return std::unexpected(resolved.error());
            location.repository = chosen->label;
        }
    }
    return result;
}

}  // namespace qm::addons

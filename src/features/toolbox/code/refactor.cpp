#include "features/toolbox/code/refactor.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/repo_files.hpp"
#include "core/platform/tool_run.hpp"
#include "git/repo_write/repo_write.hpp"

namespace qm::toolbox {
namespace {

constexpr std::size_t kFilesPerRepo = 5'000;

void refuse_empty_find(const std::string& find) {
    if (find.empty()) throw AppError::invalid("find must not be empty");
}

std::uint32_t count_occurrences(std::string_view text, std::string_view find) {
    std::uint32_t n = 0;
    for (std::size_t at = 0; (at = text.find(find, at)) != std::string_view::npos; at += find.size()) ++n;
    return n;
}

std::string replaced(std::string text, std::string_view find, std::string_view replace) {
    utf8::replace_all(text, find, replace);
    return text;
}

// Writes `text` with every occurrence of `find` replaced as it goes, so that only the old text is
// held in memory, never a second copy beside it.
void write_replaced(int fd, std::string_view text, std::string_view find, std::string_view replace) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::string pending;
    pending.reserve(kChunk + replace.size());
    auto flush = [&] {
        if (auto w = files::write_all(fd, pending); !w) throw AppError::io_errno(w.error());
        pending.clear();
    };
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(find, at)) != std::string_view::npos; at = hit + find.size()) {
        for (std::string_view part = text.substr(at, hit - at); !part.empty();) {
            const std::size_t take = std::min(part.size(), kChunk);
            pending.append(part.substr(0, take));
            part.remove_prefix(take);
            if (pending.size() >= kChunk) flush();
        }
        pending.append(replace);
        if (pending.size() >= kChunk) flush();
    }
    flush();
    if (auto w = files::write_all(fd, text.substr(at)); !w) throw AppError::io_errno(w.error());
}

// The scan, with the sample lines only where they are shown (apply needs none of them).
std::vector<RefactorChange> scan(const std::vector<std::string>& repos, const std::string& find, const std::string& replace,
                                 const std::string& glob, bool samples) {
    std::vector<RefactorChange> changes;
    std::string_view suffix = glob;
    while (!suffix.empty() && suffix.front() == '*') suffix.remove_prefix(1);
    for (const std::string& repo : repos) {
        walk_repo_files(repo, {.max_files = kFilesPerRepo, .skips = holds_git_folder_or_starts_windows},
                        [&](const RepoFile& f) {
                            if (!suffix.empty() && !f.rel.ends_with(suffix)) return true;
                            auto text = read_utf8_entry(f.entry);
                            if (!text || text->find(find) == std::string::npos) return true;
                            RefactorChange change{repo, utf8::lossy(f.rel), count_occurrences(*text, find), {}, {}};
                            if (samples) for_each_line(*text, [&](std::string_view line) {
                                if (line.find(find) == std::string_view::npos) return true;
                                change.sample_before = std::string(line);
                                change.sample_after = replaced(std::string(line), find, replace);
                                return false;
                            });
                            changes.push_back(std::move(change));
                            return true;
                        });
    }
    return changes;
}

}  // namespace

std::vector<RefactorChange> refactor_scan(const std::vector<std::string>& repos, const std::string& find,
                                          const std::string& replace, const std::string& glob) {
    return scan(repos, find, replace, glob, true);
}

std::vector<RefactorChange> multi_repo_refactor_preview(const std::vector<std::string>& repos, const std::string& find,
                                                        const std::string& replace, const std::string& glob) {
    refuse_empty_find(find);
    return refactor_scan(repos, find, replace, glob);
}

std::uint32_t multi_repo_refactor_apply(const std::vector<std::string>& repos, const std::string& find,
                                        const std::string& replace, const std::string& glob) {
    refuse_empty_find(find);
    std::uint32_t written = 0;
    // One repository's scan at a time, each written before the next is read: the same files in
    // the same order as one scan of all, with only one repository's list held at once.
    for (const std::string& repo : repos) {
        for (const RefactorChange& change : scan({repo}, find, replace, glob, false)) {
            // Whatever became a link since the scan (the file, or a folder on its way) is left as it is.
            auto file = git::regular_file_inside_repo(change.repo, change.file);
            if (!file) continue;
            auto text = git::read_user_file(*file);
            // Replacing the text by itself, or finding it no more, would change nothing.
            if (!text || replace == find || text->find(find) == std::string::npos) continue;
            git::replace_user_file(*file, [&](int fd) { write_replaced(fd, *text, find, replace); });
            ++written;
        }
    }
    return written;
}

CodemodRunResult codemod_run(const std::string& tool, const std::string& repo, const std::vector<std::string>& args) {
    if (tool != "comby" && tool != "ast-grep" && tool != "jscodeshift" && tool != "gritql")
        throw AppError::invalid(fmt::format("unknown codemod tool {}", tool));
    std::vector<std::string> command{tool};
    command.insert(command.end(), args.begin(), args.end());
    auto run = process::run_tool(command, repo);
    if (!run) throw AppError::other("codemod spawn: " + os_error_text(run.error()));
    return {tool, repo, std::move(command), std::move(run->out), std::move(run->err), run->exit_code};
}

}  // namespace qm::toolbox

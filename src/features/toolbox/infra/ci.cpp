/*
 * Collects job names by scanning lines of a repository's CI files, and hands one named job to a
 * local runner. ci_inspect builds one summary per CI system present; workflow_jobs adds the names
 * of all workflow files to a single list, gitlab_jobs those of the one GitLab file. ci_run_local
 * uses nothing from that scan, so a job name is not compared with the names found.
 */
#include "features/toolbox/infra/ci.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/infra/run_gate.hpp"
#include "features/toolbox/repo_files.hpp"
#include "features/toolbox/tool_lookup.hpp"
#include "core/platform/tool_run.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;
namespace {

// Trailing white space (Unicode) removed.
std::string_view trim_end(std::string_view line) {
    // The trimmed view points into `line`, so its offset plus its size is where the kept text
    // ends: "  a: " trims to "a:" at offset 2, which keeps the first 4 bytes. An empty result is
    // handled apart, without using its pointer.
    const std::string_view trimmed = utf8::trim_white_space(line);
    return line.substr(0, trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - line.data()) + trimmed.size());
}

// Indentation is checked only for a minimum of two spaces, so keys at deeper levels count too: "
// build:" gives "build" and "    steps:" gives "steps".
void workflow_jobs(std::string_view text, std::vector<std::string>& names) {
    for_each_line(text, [&](std::string_view line) {
        line = trim_end(line);
        if (!line.starts_with("  ")) return true;
        line.remove_prefix(2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        const std::string_view key = utf8::trim_white_space(line.substr(0, colon));
        // The key may hold no space, which keeps out list items such as "- with:".
        if (utf8::trim_white_space(line.substr(colon + 1)).empty() && key.find(' ') == std::string_view::npos)
            names.emplace_back(key);
        return true;
    });
}

void gitlab_jobs(std::string_view text, std::vector<std::string>& names) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack a newline; emptying `text` then is what ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ' ') continue;
        const std::size_t colon = line.find(':');
        // "build:" passes and "image: alpine" does not; a bare "stages:" is taken like a job.
        if (colon == std::string_view::npos || !utf8::trim_white_space(line.substr(colon + 1)).empty()) continue;
        const std::string_view key = utf8::trim_white_space(line.substr(0, colon));
        if (!key.starts_with('#')) names.emplace_back(key);
    }
}

}  // namespace

std::vector<CiConfigSummary> ci_inspect(const std::string& repo) {
    std::vector<CiConfigSummary> found;
    // The workflow folder is listed from its own descriptor and each file read where the path
    // gate's walk from the repository judged it, never by the joined name: a link standing for the
    // folder or a file is followed only while it stays in the repository, and a FIFO is never
    // waited on. A folder that lies out of the repository is there but cannot be read.
    constexpr confine::NormalizeRules kAsStored{.trim = false, .backslash_separates = false};
    constexpr std::string_view kWorkflows = ".github/workflows";
    auto listed = confine::list_judged_beneath(repo, kWorkflows, kAsStored);
    // Only ENOENT means there are no workflows; after another error the entry is still reported,
    // with empty lists.
    if (listed || listed.error() != ENOENT) {
        CiConfigSummary github{"github-actions", {}, {}};
        std::vector<confine::JudgedEntry> entries = listed ? std::move(*listed) : std::vector<confine::JudgedEntry>{};
        for (const confine::JudgedEntry& entry : entries) {
            const std::string name = utf8::lossy(entry.name);
            if (!name.ends_with(".yml") && !name.ends_with(".yaml")) continue;
            github.files.push_back(name);
            // Opened by the name as stored, since the lossy copy may differ from it. A file that
            // cannot be read stays in `files` and adds no jobs.
            if (auto text = read_utf8_beneath(repo, std::string(kWorkflows) + "/" + entry.name))
                workflow_jobs(*text, github.job_names);
        }
        found.push_back(std::move(github));
    }
    const fs::path gitlab = fs::path(repo) / ".gitlab-ci.yml";
    if (path_exists(gitlab)) {
        CiConfigSummary entry{"gitlab-ci", {".gitlab-ci.yml"}, {}};
        if (auto text = read_utf8_beneath(repo, ".gitlab-ci.yml")) gitlab_jobs(*text, entry.job_names);
        found.push_back(std::move(entry));
    }
    return found;
}

IacRunResult ci_run_local(const std::string& kind, const std::string& repo, const std::string& job) {
    std::vector<std::string> command;
    if (kind == "github-actions") command = {"act", "-j", job};
    else if (kind == "gitlab-ci") command = {"gitlab-runner", "exec", "shell", job};
    else throw AppError::invalid(fmt::format("unknown CI kind {}", kind));
    // An unknown kind has already been refused here, so `command` is filled and its front() can be
    // used below.
    refuse_option_like("job", job);
    // The runner carries out what the repository's files say, so this has to come before anything
    // is started.
    require_trusted_repo(repo);
    IacRunResult result{kind, "", "", std::nullopt, command};
    if (!toolbox_find_on_path(command.front())) {
        result.stderr_text = fmt::format("`{}` is not installed; install it to run local CI", command.front());
        return result;
    }
    auto run = process::run_tool(command, repo);
    if (!run) throw AppError::other("ci spawn: " + os_error_text(run.error()));
    // A job that fails is a normal answer, told by its exit code; only a failed start throws.
    result.stdout_text = std::move(run->out);
    result.stderr_text = std::move(run->err);
    result.exit_code = run->exit_code;
    return result;
}

}  // namespace qm::toolbox

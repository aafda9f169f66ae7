/*
 * Gives the smart rules their common tools: lenient text and number reading, file times, a set of
 * busy keys, the workflow hook and the branch push. The text readers answer a fallback or nothing
 * on bad input, while the push throws when there is no usable branch or remote. The workflow hook
 * is one slot for the whole process, guarded by a mutex and filled by set_workflow_runner before
 * runs can succeed.
 */
#include "features/automation/smart/support.hpp"

#include <sys/stat.h>
#include <time.h>

#include <ctime>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/automation/scheduler/cron.hpp"
#include "features/automation/store.hpp"
#include "features/security/gate/push_path.hpp"

namespace qm::automation::smart {

// The lines are views into `text`, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A "\r" goes only when a "\n" ended the line, so an unended last line "b\r" keeps it.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

std::optional<std::uint32_t> read_u32(std::string_view text) {
    std::string_view t = utf8::trim_white_space(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    // Ten characters hold the largest value, 4294967295, and keep the 64-bit sum from overflowing.
    // 4294967296 also passes here and is refused by the range check after the loop; eleven
    // characters are refused even when they are leading zeros.
    if (t.empty() || t.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFULL) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t read_count(std::string_view text) { return read_u32(text).value_or(0); }

std::string last_error_line(std::string_view stderr_text) {
    const auto lines = split_lines(stderr_text);
    if (lines.empty()) return "git push failed";
    return std::string(lines.back());
}

std::string local_now_label() {
    return automation::format_local_time(automation::automation_now_ms(), "%Y-%m-%d %H:%M");
}

std::optional<std::int64_t> mtime_ms(const std::string& path, bool follow_links) {
    struct stat st {};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
    if (st.st_mtim.tv_sec < 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

bool BusyKeys::enter(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Test and insertion are one step under the lock, so of two threads entering the same key just
    // one gets true.
    return keys_.insert(key).second;
}

void BusyKeys::leave(const std::string& key) {
    std::lock_guard lock(mutex_);
    keys_.erase(key);
}

namespace {

std::mutex runner_mutex;
// Read and written under runner_mutex. Being a function's static, the slot is built at its first
// use.
WorkflowRunner& runner_slot() {
    static WorkflowRunner runner;
    return runner;
}

std::string git_config_value(const std::string& repo, const std::string& key) {
    const git::GitOutput out = git::run_git(repo, {"config", "--get", key});
    // An unset key makes git exit with a code other than 0; the empty text then sends the push on
    // to its next choice of remote.
    return out.exit_code == 0 ? trimmed(out.stdout) : std::string();
}

}  // namespace

void set_workflow_runner(WorkflowRunner runner) {
    std::lock_guard lock(runner_mutex);
    runner_slot() = std::move(runner);
}

WorkflowRunOutcome run_workflow_yaml(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                                     const std::string& yaml, const std::string& label,
                                     const nlohmann::json& variables) {
    WorkflowRunner runner;
    {
        // Copies the runner and lets go of the lock before the run, so a long workflow does not
        // block set_workflow_runner, and a replacement leaves the running copy intact.
        std::lock_guard lock(runner_mutex);
        runner = runner_slot();
    }
    if (!runner) return {false, "Workflows cannot run yet: the workflow engine is not started."};
    try {
        return runner(app, workflow_id, yaml, label, variables);
    } catch (const AppError& e) {
        return {false, e.text()};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

git::GitOutput push_checked_out_branch(const std::string& repo) {
    // With a detached HEAD this command fails quietly, which leaves `branch` empty.
    const git::GitOutput head = git::run_git(repo, {"symbolic-ref", "--quiet", "--short", "HEAD"});
    const std::string branch = head.exit_code == 0 ? trimmed(head.stdout) : std::string();
    if (branch.empty()) throw AppError::invalid("the repository is not on a branch, so there is no branch to push");
    if (branch.front() == '-') throw AppError::invalid("a branch whose name begins with \"-\" is not pushed");
    std::string remote = git_config_value(repo, "branch." + branch + ".pushRemote");
    if (remote.empty()) remote = git_config_value(repo, "remote.pushDefault");
    if (remote.empty()) remote = git_config_value(repo, "branch." + branch + ".remote");
    // "." is git's name for the repository itself, set when a branch tracks another local one;
    // pushing there would leave the machine's copy where it is.
    if (remote.empty() || remote == ".") remote = "origin";
    // The remote is an argument of its own, so git would read a leading "-" as an option.
    if (remote.front() == '-') throw AppError::invalid("a remote whose name begins with \"-\" is not pushed to");
    // The full ref name pushes the branch to the same name on the remote and cannot be mistaken
    // for a tag called the same.
    return security::gated_push(repo, {"push", remote, "refs/heads/" + branch});
}

}  // namespace qm::automation::smart

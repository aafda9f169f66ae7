#include "features/insights/workbench/git_ops.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "core/platform/termination.hpp"
#include "core/platform/utf8.hpp"
#include "git/branch_switch.hpp"
#include "git/editor_scripts.hpp"
#include "git/history_samples.hpp"
#include "git/merge_landing.hpp"
#include "git/replay_ops.hpp"
#include "git/runner.hpp"
#include "git/tags.hpp"

namespace qm::insights::workbench {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kActions[] = {"pick", "reword", "edit", "squash", "fixup", "drop"};

bool blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

// Git reads a leading "-" as an option ("--exec=..." runs a program), so no name may start so.
void refuse_option_like(std::string_view name, const std::string& value) {
    if (value.starts_with('-')) throw AppError::invalid(fmt::format("{} must not start with \"-\"", name));
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only an object name may follow the action: anything else could name another commit or add a
// line (an "exec" step) to the to-do list.
bool is_commit_id(std::string_view oid) {
    return oid.size() >= 4 && oid.size() <= 40 && std::all_of(oid.begin(), oid.end(), is_hex);
}

bool names_commit(std::string_view entry_oid, std::string_view full_id) {
    if (entry_oid.size() > full_id.size()) return false;
    for (std::size_t i = 0; i < entry_oid.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(entry_oid[i])) != full_id[i]) return false;
    return true;
}

std::string plan_text(const std::vector<RebaseApplyEntry>& entries) {
    std::string text;
    for (const RebaseApplyEntry& e : entries) text += (e.action == "drop" ? "# drop " : e.action + " ") + e.oid + "\n";
    return text;
}

// A new file of this user only, in the Git folder: never an existing file or a link someone
// placed there, and a name of its own for every call, so two plans never share one file. It is
// listed in `listed` as it is made, so that a run ended on a signal while git reads it takes it
// away; remove it through listed.release.
fs::path write_plan_file(termination::HeldLockFile& listed, const fs::path& git_dir, const std::string& text) {
    static std::atomic<unsigned> counter{0};
    const auto secs = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    for (int attempt = 0;; ++attempt) {
        fs::path file = git_dir / fmt::format("qvx-visual-rebase-todo-{}-{}-{}.txt", secs, ::getpid(), counter++);
        auto made = termination::HeldLockFile::make(listed, AT_FDCWD, file.string(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                                                    0600);
        if (!made) {
            if (made.error() == EEXIST && attempt < 100) continue;
            throw AppError::io_errno(made.error());
        }
        files::UniqueFd fd = std::move(*made);
        const auto fail = [&](int err) {
            listed.release([&] { ::unlink(file.c_str()); });
            throw AppError::io_errno(err);
        };
        if (auto written = files::write_all(fd.get(), text); !written) fail(written.error());
        if (fd.close() != 0) fail(errno);
        return file;
    }
}

GitOpResult from_output(const git::GitOutput& out) {
    return {out.exit_code == 0, out.stdout, out.stderr, out.command};
}

}  // namespace

std::vector<std::string> commits_left_out(const std::string& path, const std::string& base,
                                          const std::vector<RebaseApplyEntry>& entries) {
    std::vector<std::string> missing;
    for (std::string& id : git::non_merge_range_ids(path, base).value_or(std::vector<std::string>{})) {
        const bool named = std::any_of(entries.begin(), entries.end(),
                                       [&](const RebaseApplyEntry& e) { return names_commit(e.oid, id); });
        if (!named) missing.push_back(std::move(id));
    }
    return missing;
}

GitOpResult rebase_apply(const RebaseApplyReq& req) {
    if (blank(req.base)) throw AppError::invalid("base ref is empty");
    refuse_option_like("base", req.base);
    if (req.entries.empty()) throw AppError::invalid("no entries to apply");
    for (const RebaseApplyEntry& e : req.entries)
        if (std::find(std::begin(kActions), std::end(kActions), e.action) == std::end(kActions))
            throw AppError::invalid(fmt::format("unknown rebase action: {}", e.action));
    for (const RebaseApplyEntry& e : req.entries)
        if (!is_commit_id(e.oid)) throw AppError::invalid(fmt::format("invalid commit id in the rebase plan: '{}'", e.oid));
    if (auto missing = commits_left_out(req.path, req.base, req.entries); !missing.empty())
        throw AppError::invalid(
            fmt::format("the plan leaves out {} commit(s) of the range; mark them drop", missing.size()));

    {
        git::RebaseRequest replay;
        replay.upstream = req.base;
        replay.plan.emplace();
        for (const RebaseApplyEntry& e : req.entries) replay.plan->push_back({e.action, e.oid, ""});
        if (auto done = git::rebase_through_writer(req.path, replay, "git rebase -i " + req.base)) return from_output(*done);
    }

    // git's own rebase: refused before it starts where it would wait on a named pipe.
    git::refuse_waiting_run(req.path, {"rebase", "-i", req.base});
    const fs::path git_dir = git::git_folder(req.path);
    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"rebase", "-i", req.base};
    cmd.cwd = req.path;
    // Every message Git offers for editing is kept; the sequence editor copies the plan named by
    // QVX_REBASE_PLAN over Git's own to-do list, so the plan's path never stands in a shell line.
    cmd.env = git::git_child_env();
    cmd.env["GIT_SEQUENCE_EDITOR"] = git::sequence_editor_path();

    termination::HeldLockFile listed;
    const fs::path plan = write_plan_file(listed, git_dir, plan_text(req.entries));
    cmd.env["QVX_REBASE_PLAN"] = plan.string();
    auto run = process::run(cmd);
    listed.release([&] { ::unlink(plan.c_str()); });
    if (!run) throw AppError::io_errno(run.error().code);
    return {run->exit_code == 0, utf8::lossy(run->out), utf8::lossy(run->err), "git rebase -i " + req.base};
}

GitOpResult tag_oid(const DragTagReq& req) {
    if (blank(req.name)) throw AppError::invalid("tag name is empty");
    if (blank(req.oid)) throw AppError::invalid("oid is empty");
    const bool annotated = req.annotated == true;
    try {
        git::create_tag(req.path, req.name, req.oid, req.message, annotated, req.force == true);
    } catch (const AppError& e) {
        return {false, "", e.text(), fmt::format("git tag {} {}", req.name, req.oid)};
    }
    return {true, fmt::format("tagged {} as {}", req.oid, req.name), "",
            fmt::format("git tag {} {} {}", annotated ? "-a -m <msg>" : "", req.name, req.oid)};
}

GitOpResult cherry_pick_oid(const std::string& path, const std::string& oid, bool no_commit) {
    if (blank(oid)) throw AppError::invalid("oid is empty");
    refuse_option_like("oid", oid);
    std::vector<std::string> args{"cherry-pick"};
    if (no_commit) args.emplace_back("-n");
    args.push_back(oid);
    git::PickRequest pick;
    pick.commits = {oid};
    pick.no_commit = no_commit;
    if (auto done = git::pick_through_writer(path, pick, git::command_label(args))) return from_output(*done);
    return from_output(git::run_git(path, args));
}

namespace {

// The remote-tracking branch (its full reference name) `git switch <name>` would make the local branch `name` from when no
// local branch has that name: the one remote whose tracking branch of that name exists, or among
// several the one checkout.defaultRemote names. None where git would refuse or guess nothing
// (no such branch, several without a default, checkout.guess off): git then answers.
std::optional<std::string> branch_git_switch_would_make(const std::string& path, const std::string& name) {
    const git::GitOutput guess = git::run_git(path, {"config", "--type=bool", "--get", "checkout.guess"});
    if (guess.exit_code == 0 && utf8::trim_white_space(guess.stdout) == "false") return std::nullopt;
    const git::GitOutput remotes = git::run_git(path, {"remote"});
    if (remotes.exit_code != 0) return std::nullopt;
    std::vector<std::string> found;
    std::string_view rest = remotes.stdout;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string remote(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (remote.empty()) continue;
        const std::string tracking = remote + "/" + name;
        if (git::run_git(path, {"rev-parse", "-q", "--verify", "--end-of-options", "refs/remotes/" + tracking + "^{commit}"}).exit_code == 0)
            found.push_back(remote);
    }
    if (found.size() > 1) {
        const git::GitOutput preferred = git::run_git(path, {"config", "--get", "checkout.defaultRemote"});
        const std::string chosen = preferred.exit_code == 0 ? std::string(utf8::trim_white_space(preferred.stdout)) : "";
        if (std::find(found.begin(), found.end(), chosen) == found.end()) return std::nullopt;
        found = {chosen};
    }
    if (found.size() != 1) return std::nullopt;
    // Spelled out, as `git switch` names the start point in the new branch's reflog.
    return "refs/remotes/" + found.front() + "/" + name;
}

}  // namespace

GitOpResult merge_branch(const std::string& path, const std::string& from_branch,
                         const std::optional<std::string>& into_branch, bool no_ff) {
    if (blank(from_branch)) throw AppError::invalid("from_branch is empty");
    refuse_option_like("fromBranch", from_branch);
    const bool switch_first = into_branch && !blank(*into_branch);
    if (switch_first) {
        refuse_option_like("intoBranch", *into_branch);
        const git::GitOutput current = git::run_git(path, {"rev-parse", "--abbrev-ref", "HEAD"});
        if (utf8::trim_white_space(current.stdout) != *into_branch) {
            // A local branch is switched to by the work tree's one writer, as `git switch` switches
            // (edits that fit carried, edits in the way refusing it). A name only a remote has is
            // made first as `git switch` makes it (at the remote's branch, following it), and
            // made again undone when the switch is refused, as git then makes nothing. Any other
            // name is `git switch`'s to refuse in its words.
            const git::GitOutput local =
                git::run_git(path, {"rev-parse", "-q", "--verify", "--end-of-options", "refs/heads/" + *into_branch});
            std::optional<std::string> tracking;
            if (local.exit_code != 0) tracking = branch_git_switch_would_make(path, *into_branch);
            if (local.exit_code == 0 || tracking) {
                if (tracking) {
                    const git::GitOutput made = git::run_git(path, {"branch", "--track", "--end-of-options", *into_branch, *tracking});
                    if (made.exit_code != 0) return from_output(made);
                }
                std::optional<std::string> refused;
                try {
                    refused = git::switch_keeping_edits(path, *into_branch);
                } catch (const AppError&) {
                    if (tracking) git::run_git(path, {"branch", "-D", "--end-of-options", *into_branch});
                    throw;
                }
                if (refused) {
                    if (tracking) git::run_git(path, {"branch", "-D", "--end-of-options", *into_branch});
                    return {false, "", "error: " + *refused + "\n", "git switch " + *into_branch};
                }
            } else {
                const git::GitOutput switched = git::run_git(path, {"switch", *into_branch});
                if (switched.exit_code != 0) return from_output(switched);
            }
        }
    }
    std::vector<std::string> args{"merge"};
    if (no_ff) args.emplace_back("--no-ff");
    args.push_back(from_branch);
    return from_output(git::merge_like_git(path, args));
}

}  // namespace qm::insights::workbench

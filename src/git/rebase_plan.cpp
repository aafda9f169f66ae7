#include "git/rebase_plan.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/revision.hpp"
#include "git/commit_walk.hpp"
#include "git/editor_scripts.hpp"
#include "git/libgit2.hpp"
#include "git/replay_ops.hpp"
#include "git/runner.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kActions[] = {"pick", "reword", "edit", "squash", "fixup", "drop"};

void refuse_blank_base(const std::string& base) {
    if (utf8::trim_white_space(base).empty()) throw AppError::invalid("base revspec is empty");
}

bool is_full_hex_id(std::string_view oid) {
    // SHA-1 ids have 40 digits, SHA-256 ids 64.
    if (oid.size() != 40 && oid.size() != 64) return false;
    return std::all_of(oid.begin(), oid.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string one_line(std::string_view text) {
    std::string line(text);
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

void write_plan_file(const fs::path& file, const std::string& text) {
    if (auto written = files::write_file(file, text, 0644); !written) throw AppError::io_errno(written.error());
}

// Each reword's message the plan gives, one file a commit named by its full id (in lower case, as
// git's to-do names it), in `folder`, made anew; false (and no folder) where the plan gives none.
bool write_reword_messages(const fs::path& folder, const std::vector<RebaseStep>& plan) {
    std::error_code gone;
    fs::remove_all(folder, gone);  // a link standing there goes, never what it names
    bool any = false;
    for (const RebaseStep& step : plan) {
        if (step.action != "reword" || step.body.empty()) continue;
        if (!any) {
            if (::mkdir(folder.c_str(), 0700) != 0) throw AppError::io_errno(errno);
            any = true;
        }
        std::string id = step.oid;
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        write_plan_file(folder / id, step.body);
    }
    return any;
}

// The subject git's to-do list and its fixup matching read: the first paragraph of the message,
// each line without its trailing white space, joined by single spaces.
std::string todo_subject(std::string_view message) {
    while (!message.empty() && message.front() == '\n') message.remove_prefix(1);
    std::string subject;
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        std::string_view line = message.substr(0, end);
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        if (line.empty()) break;
        if (!subject.empty()) subject += ' ';
        subject += line;
    }
    return subject;
}

bool autosquash_configured(git_repository* repo) {
    Config config;
    int value = 0;
    // Two statements: the handle holds the snapshot only once the first has ended.
    const int opened = git_repository_config_snapshot(out(config), repo);
    if (opened != 0 || git_config_get_bool(&value, config.get(), "rebase.autoSquash") != 0) value = 0;
    git_error_clear();
    return value != 0;
}

bool skip_fixupish(std::string_view& text) {
    for (std::string_view prefix : {"fixup! ", "amend! ", "squash! "})
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            return true;
        }
    return false;
}

// Under rebase.autoSquash git's interactive to-do list moves each "fixup! " and "squash! "
// commit after the commit it names (by subject, then by a revision naming a commit of the list,
// then by an earlier subject it begins), behind those already moved there, and makes it a fixup
// or a squash. An "amend! " commit becomes git's "fixup -C", which a plan has no action for: it
// stays a pick where it stands rather than folding its message in as another action would.
void rearrange_squashes(git_repository* repo, std::vector<RebaseStep>& steps) {
    const std::size_t n = steps.size();
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::string> subjects(n);
    std::vector<std::size_t> next(n, none), tail(n, none);
    std::map<std::string, std::size_t, std::less<>> by_subject;
    bool rearranged = false;
    for (std::size_t i = 0; i < n; ++i) {
        Commit commit;
        git_oid id;
        check(git_oid_fromstr(&id, steps[i].oid.c_str()));
        check(git_commit_lookup(out(commit), repo, &id));
        subjects[i] = todo_subject(text_or_empty(git_commit_message(commit.get())));
        const std::string& subject = subjects[i];
        std::size_t target = none;
        std::string_view rest = subject;
        if (!subject.starts_with("amend!") && skip_fixupish(rest)) {
            for (;;) {
                while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
                if (!skip_fixupish(rest)) break;
            }
            if (const auto found = by_subject.find(rest); found != by_subject.end()) {
                target = found->second;
            } else {
                Object named;
                Object peeled;
                const bool one_word = !rest.empty() && rest.find(' ') == std::string_view::npos;
                // Each handle holds its object only once the statement that filled it has ended.
                const bool resolved = one_word && resolve_revision(out(named), repo, std::string(rest).c_str()) == 0;
                const bool a_commit = resolved && git_object_peel(out(peeled), named.get(), GIT_OBJECT_COMMIT) == 0;
                if (a_commit) {
                    const std::string hex = oid_hex(git_object_id(peeled.get()));
                    for (std::size_t j = 0; j < n; ++j)
                        if (j != i && steps[j].oid == hex) target = j;
                }
                git_error_clear();
                for (std::size_t j = 0; target == none && j < i; ++j)
                    if (subjects[j].starts_with(rest)) target = j;
            }
        }
        if (target != none) {
            rearranged = true;
            steps[i].action = subject.starts_with("fixup!") ? "fixup" : "squash";
            const std::size_t after = tail[target] == none ? target : tail[target];
            next[i] = next[after];
            next[after] = i;
            tail[target] = i;
        } else {
            by_subject.emplace(subject, i);
        }
    }
    if (!rearranged) return;
    std::vector<RebaseStep> ordered;
    ordered.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (steps[i].action != "pick") continue;
        for (std::size_t at = i; at != none; at = next[at]) ordered.push_back(steps[at]);
    }
    steps = std::move(ordered);
}

// Under rebase.updateRefs git's interactive rebase lists an "update-ref" line after each step
// whose commit a local branch points at (not HEAD's own branch, nor one checked out in another
// work tree), so that branch moves with the rebase; the lines of one commit come in the order
// git's decorations give them, the last branch name first, each with the blank line git writes
// after it (which its progress counts). A plan that replaced git's list
// without them would leave those branches behind. Gives the list with those lines added, or as
// it is where the setting is off.
std::string with_update_ref_lines(const std::string& path, git_repository* repo, const std::vector<RebaseStep>& plan,
                                  const std::string& todo) {
    Config config;
    int on = 0;
    // Two statements: the handle holds the snapshot only once the first has ended.
    const int opened = git_repository_config_snapshot(out(config), repo);
    if (opened != 0 || git_config_get_bool(&on, config.get(), "rebase.updateRefs") != 0) on = 0;
    git_error_clear();
    if (!on) return todo;

    std::set<std::string> skipped;
    const GitOutput head = run_git(path, {"symbolic-ref", "-q", "HEAD"});
    if (head.exit_code == 0) skipped.insert(std::string(utf8::trim_white_space(head.stdout)));
    const GitOutput worktrees = run_git(path, {"worktree", "list", "--porcelain"});
    for (std::string_view rest = worktrees.stdout; !rest.empty();) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.starts_with("branch ")) skipped.emplace(line.substr(7));
    }
    std::map<std::string, std::vector<std::string>> branches_at;
    const GitOutput refs = run_git(path, {"for-each-ref", "--format=%(objectname) %(refname)", "refs/heads/"});
    if (refs.exit_code != 0) throw AppError::other(fmt::format("cannot list the branches: {}", one_line(refs.stderr)));
    for (std::string_view rest = refs.stdout; !rest.empty();) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string name(line.substr(space + 1));
        if (!skipped.contains(name)) branches_at[std::string(line.substr(0, space))].push_back(name);
    }
    std::string text;
    std::size_t step = 0;
    for (std::string_view rest = todo; !rest.empty(); ++step) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        text += line;
        text += '\n';
        if (step >= plan.size()) continue;
        std::string id = plan[step].oid;
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const auto found = branches_at.find(id); found != branches_at.end())
            for (auto name = found->second.rbegin(); name != found->second.rend(); ++name) text += "update-ref " + *name + "\n\n";
    }
    return text;
}

}  // namespace

std::vector<RebaseStep> build_rebase_plan(const std::string& path, const std::string& base) {
    refuse_blank_base(base);
    Repository repo = open_repo(path);

    Object base_object;
    if (resolve_revision(out(base_object), repo.get(), base.c_str()) != 0)
        throw AppError::invalid(fmt::format("cannot resolve base '{}': {}", base, last_error_message(-1)));
    Object base_commit;
    if (git_object_peel(out(base_commit), base_object.get(), GIT_OBJECT_COMMIT) != 0)
        throw AppError::invalid(fmt::format("base '{}' is not a commit: {}", base, last_error_message(-1)));

    Object head_object;
    if (git_revparse_single(out(head_object), repo.get(), "HEAD") != 0)
        throw AppError::other(fmt::format("cannot resolve HEAD: {}", last_error_message(-1)));
    Object head_commit;
    if (git_object_peel(out(head_commit), head_object.get(), GIT_OBJECT_COMMIT) != 0)
        throw AppError::other(fmt::format("cannot resolve HEAD: {}", last_error_message(-1)));

    // Oldest first, parents before children; our own walk, which ends where a shallow clone's
    // history is cut.
    std::vector<git_oid> ids = commits_between(repo.get(), *git_object_id(head_commit.get()), *git_object_id(base_commit.get()),
                                               RangeOrder::topo);
    std::reverse(ids.begin(), ids.end());

    std::vector<RebaseStep> steps;
    for (const git_oid& id : ids) {
        Commit commit;
        check(git_commit_lookup(out(commit), repo.get(), &id));
        RebaseStep step;
        step.oid = oid_hex(&id);
        step.short_oid = short_oid(step.oid);
        step.action = "pick";
        step.summary = text_or_empty(git_commit_summary(commit.get()));
        step.body = text_or_empty(git_commit_message(commit.get()));
        steps.push_back(std::move(step));
    }
    if (steps.empty())
        throw AppError::invalid(fmt::format("no commits between '{}' and HEAD; nothing to rebase", base));
    if (autosquash_configured(repo.get())) rearrange_squashes(repo.get(), steps);
    return steps;
}

std::string rebase_todo_text(const std::vector<RebaseStep>& plan, bool explicit_drops) {
    std::string text;
    bool all_dropped = true;
    for (const RebaseStep& step : plan) {
        if (std::find(std::begin(kActions), std::end(kActions), step.action) == std::end(kActions))
            throw AppError::invalid(fmt::format("invalid rebase action: '{}'", step.action));
        // The id is the only word Git reads after the action; anything but a full id could name
        // another commit or smuggle in more of the list.
        if (!is_full_hex_id(step.oid))
            throw AppError::invalid(fmt::format("invalid commit id in the rebase plan: '{}'", one_line(step.oid)));
        const bool drop = step.action == "drop";
        all_dropped = all_dropped && drop;
        text += drop && !explicit_drops ? "# drop " : step.action + " ";
        text += step.oid;
        text += ' ';
        text += one_line(step.summary);
        text += '\n';
    }
    if (all_dropped)
        throw AppError::invalid("every step in the plan is set to 'drop'; refusing to run an empty rebase");
    return text;
}

GitOutput run_interactive_rebase(const std::string& path, const std::string& base,
                                 const std::vector<RebaseStep>& plan) {
    refuse_blank_base(base);
    if (base.starts_with('-')) throw AppError::invalid("the base cannot start with -");
    if (plan.empty()) throw AppError::invalid("rebase plan is empty");
    rebase_todo_text(plan);  // refuses a plan it cannot write before anything is opened

    fs::path plan_file;
    std::string todo;
    {
        Repository repo = open_repo(path);
        plan_file = fs::path(git_repository_path(repo.get())) / kRebasePlanFile;
        // Where core.commentChar is set (a plan the writer then hands to git), a "#" line would be
        // no comment to git but a line it cannot read, and the rebase would stop at once: a
        // dropped step is written as git's own drop line there.
        Config config;
        git_config_entry* entry = nullptr;
        bool own_comment_char = false;
        const int snapshot = git_repository_config_snapshot(out(config), repo.get());
        if (snapshot == 0 && git_config_get_entry(&entry, config.get(), "core.commentChar") == 0) {
            own_comment_char = true;
            git_config_entry_free(entry);
        }
        git_error_clear();
        todo = with_update_ref_lines(path, repo.get(), plan, rebase_todo_text(plan, own_comment_char));
    }
    write_plan_file(plan_file, todo);
    {
        // Replayed in objects and written by the work tree's own writer where every step is clean.
        RebaseRequest replay;
        replay.upstream = base;
        replay.plan.emplace();
        for (const RebaseStep& step : plan)
            replay.plan->push_back(
                {step.action, step.oid, step.action == "reword" ? step.body : std::string(), one_line(step.summary)});
        if (auto done = rebase_through_writer(path, replay, utf8::lossy("git rebase --interactive " + base))) {
            // Stopped: the rewords still to come keep their messages in the state for the
            // continue, which git carries out with the reword editor.
            const fs::path state = plan_file.parent_path() / "rebase-merge";
            struct stat st {};
            if (::lstat(state.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                (void)write_reword_messages(state / kRewordMessagesFolder, plan);
            return *done;
        }
    }
    // git's own rebase: refused before it starts where it would wait on a named pipe.
    refuse_waiting_run(path, {"rebase", "--interactive", base});
    std::string plan_path = utf8::lossy(plan_file.native());
    std::replace(plan_path.begin(), plan_path.end(), '\\', '/');
    // Each reword's message from the plan, one file a commit, named by its full id; the sequence
    // editor moves the folder into the rebase's state, so that it is removed with it and a
    // continue later finds the messages of the steps still to come. The message never passes
    // through a command line.
    const fs::path messages = plan_file.parent_path() / kRewordMessagesFolder;
    std::error_code gone;
    const bool any_message = write_reword_messages(messages, plan);

    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"rebase", "--interactive", base};
    cmd.cwd = path;
    // The runner's environment keeps every message Git offers for editing but a reword's that
    // the plan gives; the sequence editor makes Git take the plan as its to-do list.
    cmd.env = git_child_env();
    cmd.env["QVX_REBASE_PLAN"] = plan_path;
    cmd.env["GIT_SEQUENCE_EDITOR"] = sequence_editor_path();
    if (any_message) {
        cmd.env["QVX_REWORD_MESSAGES"] = utf8::lossy(messages.native());
        cmd.env["GIT_EDITOR"] = reword_editor_path();
    }

    auto run = process::run(cmd);
    // Left where git never ran its sequence editor (it refused to start).
    if (any_message) fs::remove_all(messages, gone);
    if (!run) throw AppError::io_errno(run.error().code);
    GitOutput output;
    output.stdout = utf8::lossy(run->out);
    output.stderr = utf8::lossy(run->err);
    if (run->exit_code) output.exit_code = *run->exit_code;
    output.command = utf8::lossy("git rebase --interactive " + base);
    return output;
}

RunOptions rebase_carry_on_options(const std::string& path) {
    RunOptions options;
    std::string messages;
    try {
        Repository repo = open_repo(path);
        messages = std::string(git_repository_path(repo.get())) + "rebase-merge/" + kRewordMessagesFolder;
    } catch (const AppError&) {
        return options;  // git's own words say what is wrong with the repository
    }
    struct stat st {};
    if (::lstat(messages.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) options.env["GIT_EDITOR"] = reword_editor_path();
    return options;
}

}  // namespace qm::git

/*
 * Turns an add-on's request into one child process in a repository and returns what the child
 * printed. run_addon_task leads: it checks scope and repository trust, finds the runner, appends
 * the selection's arguments, registers a cancel flag and only then starts the child. The helpers
 * report a refusal as a TaskFailure value, which run_addon_task audits by its code and throws with
 * its message. The cancel flag is shared between callers: cancel_addon_task has it raised and the
 * collecting loop polls it. The registry lock is taken for short steps and is not held while the
 * child runs.
 */
#include "features/addons/tasks/task_run.hpp"

#include <poll.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/env.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/gates/gates.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/ide/trust.hpp"

namespace qm::addons {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TaskFailure failure(std::string code, std::string message) { return {std::move(code), std::move(message)}; }

const TaskFailure kSelectorRefused{"task_selection_invalid",
                                   "A failed-test selector was empty, too long, or contained command syntax."};
const TaskFailure kFileInvalid{"task_file_invalid",
                               "Choose a repository-relative test file without traversal or command syntax."};

// Counts code points, not bytes, so the length limits treat a two-byte letter as one character. A
// byte that does not decode counts as one, which also keeps the loop moving on malformed text.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        const auto cp = utf8::decode_at(text, i);
        i += cp ? cp->length : 1;
    }
    return n;
}

bool file_path_text_ok(std::string_view path) {
    if (path.empty() || char_count(path) > 1024 || path.front() == '/' || path.front() == '\\' || path.front() == '-')
        return false;
    // The explicit length 5 is needed because the set starts with a NUL, at which a plain literal
    // would end. A colon or backslash is refused anywhere in the path.
    if (path.find_first_of(std::string_view("\0\n\r:\\", 5)) != std::string_view::npos) return false;
    // The condition is <= so that the empty part after a trailing slash is seen too. For "a/" the
    // first pass reads "a" and sets start to 2, which equals the size, and the second pass finds
    // an empty part and refuses. For "a" start becomes 2, past the size of 1, and the loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

// Keeps out.text at or under kTaskOutputLimit. The subtraction relies on that already being true
// on entry, since an unsigned difference would wrap otherwise. Bytes that exactly fill the room do
// not set truncated.
void append_capped(TaskOutput& out, std::string_view bytes) {
    const std::size_t room = kTaskOutputLimit - out.text.size();
    if (bytes.size() > room) {
        out.text.append(bytes.substr(0, room));
        out.truncated = true;
    } else {
        out.text.append(bytes);
    }
}

// Reads what `end` holds until its end, for at most `limit`; false when the limit passed.
bool drain(process::PipeEnd& end, TaskOutput& out, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    std::string kept;
    char buf[8192];
    while (end.is_open()) {
        // Recomputed from a fixed deadline on each pass, so neither a signal nor a pipe that keeps
        // trickling data can stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{end.fd(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? false : true;
        const auto n = end.read_some(buf, sizeof buf);
        if (!n || *n == 0) break;
        kept.append(buf, *n);
        if (kept.size() > kTaskOutputLimit) kept.resize(kTaskOutputLimit + 1);  // read on, keep what can count
    }
    // The one byte kept beyond the limit matters here: even when nothing was collected before,
    // limit + 1 bytes exceed the room and truncated is set.
    append_capped(out, kept);
    return true;
}

}  // namespace

// The last branch takes whatever is not All or Failed, so a new alternative in TaskSelection would
// be reported as File until it gets a branch of its own.
TaskRunSelection selection_kind(const TaskSelection& selection) {
    return std::visit(
        [](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, TaskSelectAll>) return TaskRunSelection::All;
            else if constexpr (std::is_same_v<S, TaskSelectFailed>) return TaskRunSelection::Failed;
            else return TaskRunSelection::File;
        },
        selection);
}

std::optional<TaskRunner> detect_addon_task_runner(std::string_view repository, TaskProfile profile) {
    struct Profile {
        const char* file;
        bool from_path;
        std::vector<std::string> args;
    };
    // The file is what must exist in the repository. With from_path false it is also the program
    // to run; for Cargo, Cargo.toml only shows that the repository is a Cargo project, and the
    // program is the bare name "cargo".
    static const std::map<TaskProfile, Profile> kProfiles = {
        {TaskProfile::Phpunit, {"vendor/bin/phpunit", false, {"--do-not-cache-result"}}},
        {TaskProfile::Pest, {"vendor/bin/pest", false, {"--colors=never"}}},
        {TaskProfile::Vitest, {"node_modules/.bin/vitest", false, {"run", "--reporter=default"}}},
        {TaskProfile::Playwright, {"node_modules/.bin/playwright", false, {"test", "--reporter=list"}}},
        {TaskProfile::CargoTest, {"Cargo.toml", true, {"test", "--no-fail-fast"}}},
    };
    // Throws std::out_of_range for a profile without an entry, so a new TaskProfile value needs a
    // row above.
    const Profile& p = kProfiles.at(profile);
    const fs::path file = fs::path(repository) / p.file;
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path count as no runner instead of
    // throwing.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return TaskRunner{p.from_path ? std::string("cargo") : file.string(), p.args};
}

// Makes a test name match literally inside a pattern: "sum (a.b)" becomes "sum \(a\.b\)".
std::string escape_regex_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("$()*+.?[\\]^{|}").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The length and the first character are judged after trimming, so leading blanks cannot hide a
// "-" that a runner would read as an option.
std::expected<std::string, TaskFailure> validate_failed_test_name(std::string_view name) {
    const std::string_view trimmed = utf8::trim_white_space(name);
    if (trimmed.empty() || char_count(trimmed) > 200 || trimmed.front() == '-' ||
        trimmed.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
        return std::unexpected(kSelectorRefused);
    return std::string(trimmed);
}

// Returns nothing on success. Arguments are appended only after every check of the chosen branch
// has passed, so a refusal leaves the runner unchanged. TaskSelectAll matches neither branch and
// adds no argument.
std::optional<TaskFailure> build_addon_task_command(TaskRunner& runner, std::string_view repository,
                                                    TaskProfile profile, const TaskSelection& selection) {
    if (const auto* failed = std::get_if<TaskSelectFailed>(&selection)) {
        if (failed->names.empty() || failed->names.size() > 50)
            return failure("task_selection_invalid", "Choose between 1 and 50 failed tests to rerun.");
        std::vector<std::string> names;
        for (const auto& name : failed->names) {
            auto checked = validate_failed_test_name(name);
            if (!checked) return checked.error();
            names.push_back(std::move(*checked));
        }
        if (profile == TaskProfile::CargoTest) {
            if (names.size() != 1)
                return failure("task_selection_unsupported",
                               "Cargo can rerun one named failed test at a time. Select one failure and try again.");
            // Passed without regex escaping, because cargo test matches its filter as plain text;
            // a backslash would become part of the name.
            runner.args.push_back(names.front());
            return std::nullopt;
        }
        std::string pattern;
        // Alternatives are joined by an unescaped "|": the names "adds" and "a+b" give
        // "adds|a\+b". Names are never empty after validation, so an empty pattern marks the first
        // one.
        for (const auto& name : names) pattern += (pattern.empty() ? "" : "|") + escape_regex_text(name);
        // PHPUnit and Pest share the final --filter, and a newly added profile would fall into it
        // too.
        const char* flag = profile == TaskProfile::Vitest ? "-t" : profile == TaskProfile::Playwright ? "--grep" : "--filter";
        runner.args.insert(runner.args.end(), {flag, pattern});
    } else if (const auto* file = std::get_if<TaskSelectFile>(&selection)) {
        const std::string trimmed(utf8::trim_white_space(file->path));
        // A leading "-" would reach the runner as an option.
        if (!file_path_text_ok(trimmed)) return kFileInvalid;
        std::error_code ec;
        const fs::path root = fs::canonical(fs::path(repository), ec);
        if (ec) return failure("task_root_invalid", "The app could not verify the selected repository folder.");
        // Both paths are canonical, so links and their targets are compared by real location: a
        // link inside the repository that points elsewhere fails the containment test below. The
        // earlier text check also matters here, since joining an absolute path would replace the
        // root.
        const fs::path target = fs::canonical(root / trimmed, ec);
        if (ec) return failure("task_file_missing", "The selected test file no longer exists in this repository.");
        if (!fs::is_regular_file(target, ec) || !confine::is_within(root, target))
            return failure("task_file_outside_repository", "QVX refused a test file outside the selected repository.");
        if (profile == TaskProfile::CargoTest)
            return failure("task_selection_unsupported",
                           "Cargo does not accept a source file as a test selector. Choose a named test instead.");
        // The relative path goes to the runner, not the resolved target; it works because the
        // child's working directory is the repository.
        runner.args.push_back(trimmed);
    }
    return std::nullopt;
}

void addon_task_environment(process::Command& command) {
    command.inherit_env = true;
    command.env["CI"] = "1";
    command.env["NO_COLOR"] = "1";
    command.env["GIT_TERMINAL_PROMPT"] = "0";
    // An empty optional marks a variable for removal from the inherited environment, which differs
    // from setting it to an empty string.
    for (const char* name : {"RUSTC_WRAPPER", "RUSTFLAGS", "CARGO_INCREMENTAL", "SCCACHE_DIR", "SCCACHE_CACHE_SIZE",
                             "SCCACHE_BASEDIRS"})
        command.env[name] = std::nullopt;
    // Prefix rules need a walk over this process's own environment. CARGO_TARGET_DIR stays, for
    // example, while a name that also ends in _LINKER is removed. The name is tested in its
    // cleaned form, but the removal uses the original bytes so that it hits the real variable.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string name = utf8::lossy(text.substr(0, text.find('=')));
        // This program's own settings and test seams never reach a repository's runner.
        if ((name.starts_with("CARGO_TARGET_") && name.ends_with("_LINKER")) || name.starts_with("QVX_"))
            command.env[std::string(text.substr(0, text.find('=')))] = std::nullopt;
    }
}

std::expected<TaskOutput, TaskFailure> collect_task_output(const process::Command& command,
                                                           const std::atomic<bool>& cancelled,
                                                           Clock::duration deadline_after) {
    auto started = process::PipedChild::start(command);
    if (!started) return std::unexpected(failure("task_start_failed", "QVX could not start the runner for that profile."));
    auto& child = **started;
    child.take_stdin().close();  // the runner reads end of file
    process::PipeEnd out = child.take_stdout(), err = child.take_stderr();
    const auto deadline = Clock::now() + deadline_after;
    TaskOutput result;
    char buf[8192];
    bool collecting = true;
    while (collecting) {
        // Cancel and deadline are checked before every wait. Both stop the whole process group and
        // drop the output gathered so far, unlike the output cap, which keeps it.
        if (cancelled.load()) {
            child.kill_group();
            return std::unexpected(failure("task_cancelled", "You cancelled this run before it finished."));
        }
        if (Clock::now() >= deadline) {
            child.kill_group();
            return std::unexpected(
                failure("task_timeout", "The runner exceeded the extension task deadline and was stopped."));
        }
        pollfd fds[2] = {{out.fd(), POLLIN, 0}, {err.fd(), POLLIN, 0}};
        // The 200 ms timeout bounds how long a silent runner can delay the next look at the cancel
        // flag and the deadline.
        const int ready = ::poll(fds, 2, 200);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            // Asked only when both pipes are quiet. A descendant that inherited the pipes can hold
            // them open after the runner has ended, so end of file alone is not enough to finish.
            const auto ended = child.try_wait();
            if (ended && *ended) break;
            continue;
        }
        for (int i = 0; i < 2 && collecting; ++i) {
            // Only a pipe that poll marked is read, so a quiet one cannot block the loop. A hangup
            // counts as readable because buffered bytes may remain, and the end shows only as a
            // read of zero.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            process::PipeEnd& end = i == 0 ? out : err;
            const auto n = end.read_some(buf, sizeof buf);
            if (!n || *n == 0) {
                collecting = false;
            } else if (result.text.size() + *n <= kTaskOutputLimit) {
                result.text.append(buf, *n);
            } else {
                // With 262000 bytes held and 8192 read, 144 still fit; the rest is dropped and
                // truncated is set.
                append_capped(result, std::string_view(buf, *n));
                child.kill_group();
                collecting = false;
            }
        }
    }
    // Collects what is still buffered in either pipe after the loop, standard output first. The
    // two seconds apply to each pipe, and neither result changes the outcome.
    const bool out_done = drain(out, result, std::chrono::seconds(2));
    const bool err_done = drain(err, result, std::chrono::seconds(2));
    (void)out_done;
    (void)err_done;
    // Closed pipes do not mean the child has exited, so its status is polled every 10 ms for up to
    // five seconds. If none arrives, exit_code stays empty and the output is still returned.
    const auto wait_deadline = Clock::now() + std::chrono::seconds(5);
    std::optional<process::ExitStatus> status;
    while (Clock::now() < wait_deadline) {
        const auto ended = child.try_wait();
        if (!ended) break;
        if (*ended) {
            status = **ended;
            break;
        }
        ::usleep(10000);
    }
    if (status) result.exit_code = status->exit_code;
    // Decoded once over the whole text rather than per read, since a read or the cap can end in
    // the middle of a character. The cap therefore counts raw bytes, before this cleaning.
    result.text = utf8::lossy(result.text);
    std::erase(result.text, '\r');
    return result;
}

std::string run_addon_task(ExtensionHost& host, const TaskRunRequest& request) {
    const AddonRegistryEntry entry =
        host.with_registry([&](RegistryCore& core) { return require_runnable_addon(core, request.addon_id); });
    const fs::path repository(request.repository_path);
    host.with_registry([&](RegistryCore& core) {
        check_task_scope(core, entry, request.command_id, repository, request.profile, selection_kind(request.selection));
    });
    // Always throws. The string return type only lets the callers below write "return
    // stopped(...)" and end their branch in one statement.
    const auto stopped = [&](const TaskFailure& f) -> std::string {
        host.with_registry([&](RegistryCore& core) { audit_task_failure(core, entry, request.command_id, repository, f.code); });
        throw AppError::invalid(f.message);
    };
    if (request.repository_path.empty() || request.repository_path.front() != '/')
        return stopped(failure("task_root_invalid",
                               "The selected repository path is not a direct absolute folder, so QVX refused to run."));
    // Trust is asked before the repository is searched for a runner. A refusal is audited under
    // its own code and then rethrown unchanged, so the user sees the trust message and not a task
    // failure.
    try {
        ide::require_ide_trust(repository, "add-on test tasks");
    } catch (const AppError&) {
        host.with_registry([&](RegistryCore& core) {
            audit_task_failure(core, entry, request.command_id, repository, "task_repository_untrusted");
        });
        throw;
    }
    auto runner = detect_addon_task_runner(request.repository_path, request.profile);
    if (!runner) return stopped(failure("task_runner_missing", "This repository has no installed runner for that profile."));
    if (auto refused = build_addon_task_command(*runner, request.repository_path, request.profile, request.selection))
        return stopped(*refused);
    // Registered after all the refusals above, so none of them has anything to undo. No flag means
    // that a run is already registered, and the child is not started.
    auto flag = host.tasks().register_task(request.addon_id, request.command_id);
    if (!flag)
        return stopped(failure("task_already_running", "This analysis is already running. Cancel it before starting another."));
    process::Command command{.program = runner->program, .args = runner->args, .cwd = repository,
                             .end_group_with_child = true};
    addon_task_environment(command);
    auto output = collect_task_output(command, **flag);
    // Done before the result is looked at, so a cancelled, timed-out or unstartable run also frees
    // its place for the next one.
    host.tasks().unregister_task(request.addon_id, request.command_id);
    if (!output) return stopped(output.error());
    // A failing test run also ends here: its exit code goes into the audit record and its text is
    // returned like any other.
    host.with_registry([&](RegistryCore& core) {
        audit_task_run(core, entry, request.command_id, repository, output->exit_code, output->text.size(),
                       output->truncated);
    });
    return std::move(output->text);
}

// Returns without waiting for the child to stop; the run itself kills it when its collecting loop
// next sees the flag.
bool cancel_addon_task(ExtensionHost& host, std::string_view addon_id, std::string_view command_id) {
    return host.tasks().cancel(addon_id, command_id);
}

}  // namespace qm::addons

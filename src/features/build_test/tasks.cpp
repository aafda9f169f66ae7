/*
 * Lists the tasks that a repository's build files declare, and runs one shell line while its
 * output goes out as events. Detection goes through one reader per tool; a reader that finds
 * nothing gives an empty result, which detect_repo_tasks turns into a note, and repo_tasks_grouped
 * only splits that result by tool. A streamed run feeds the child's output chunks to two LinePump
 * objects, one per stream, which cut them into lines, emit these and pass them on to be searched
 * for compiler problems. Runs and cancels meet in one process-wide table under a mutex: a cancel
 * sets a flag there that the running child was given.
 */
#include "features/build_test/tasks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/process.hpp"
#include "core/platform/terminal.hpp"
#include "core/platform/utf8.hpp"
#include "features/build_test/toolchain.hpp"
#include "features/ide/compiler_lines.hpp"
#include "features/ide/declared_targets.hpp"
#include "features/ide/trust.hpp"

namespace qm::build_test {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kHintChars = 120;

bool present(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The text shown and the command run are the same: an npm script "test" gives "npm run test" for
// both.
RepoTask task(RepoTaskKind kind, std::string name, std::optional<std::string> hint) {
    // Indexed by the value of RepoTaskKind, so the order here must stay that of the enum's
    // declaration.
    static constexpr const char* kPrefix[] = {"make ", "just ", "npm run ", "cargo "};
    // Built before `name` is moved from below.
    std::string line = kPrefix[static_cast<int>(kind)] + name;
    return {kind, std::move(name), line, std::move(hint), line};
}

// A task for each name a build file declares; none when the file is missing or no text.
std::vector<RepoTask> declared_tasks(RepoTaskKind kind, const std::optional<std::string>& text,
                                     std::vector<std::string> (*read)(std::string_view)) {
    std::vector<RepoTask> tasks;
    if (!text) return tasks;
    for (std::string& name : read(*text)) tasks.push_back(task(kind, std::move(name), std::nullopt));
    return tasks;
}

std::vector<RepoTask> make_tasks(const std::string& repo) {
    return declared_tasks(RepoTaskKind::make, ide::first_existing_text(repo, ide::kMakefileNames), ide::makefile_targets);
}

std::vector<RepoTask> just_tasks(const std::string& repo) {
    return declared_tasks(RepoTaskKind::just, ide::first_existing_text(repo, {"justfile", ".justfile", "Justfile"}),
                          ide::justfile_recipes);
}

std::vector<RepoTask> npm_tasks(const std::string& repo) {
    std::vector<RepoTask> tasks;
    auto text = ide::first_existing_text(repo, {"package.json"});
    if (!text) return tasks;
    // With exceptions off, malformed JSON gives a discarded value, which is no object, so the
    // check below covers it too.
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return tasks;
    auto scripts = doc.find("scripts");
    if (scripts == doc.end() || !scripts->is_object()) return tasks;
    // Object members come in ascending byte order of their names, a repeated name once (the later value).
    for (const auto& [name, value] : scripts->items()) {
        std::optional<std::string> hint;
        // A script whose value is no string is still listed, only without a hint.
        if (value.is_string()) hint = task_hint(value.get<std::string>());
        tasks.push_back(task(RepoTaskKind::npm, name, std::move(hint)));
    }
    return tasks;
}

// Appends the aliases of one configuration file to `tasks`. A file that is missing, not UTF-8 or
// malformed adds nothing and leaves what an earlier call appended.
void cargo_aliases(const std::string& repo, std::string_view rel, std::vector<RepoTask>& tasks) {
    if (!present(fs::path(repo) / rel)) return;
    // Read where the path gate's walk from the repository judged it: a ".cargo" folder or file
    // that is a link is followed only while it stays in the repository.
    auto bytes = confine::read_judged_beneath(repo, rel, UINT64_MAX, {.trim = false, .backslash_separates = false});
    if (!bytes || !utf8::is_valid(*bytes)) return;
    toml::table top;
    try {
        top = toml::parse(*bytes);
    } catch (const toml::parse_error&) {
        return;
    }
    const toml::table* aliases = top.get_as<toml::table>("alias");
    if (aliases == nullptr) return;
    std::vector<std::pair<std::string, std::optional<std::string>>> found;
    for (const auto& [key, value] : *aliases) {
        std::optional<std::string> hint;
        // An alias may also be an array of words; it is then listed by name without a hint.
        if (auto s = value.value<std::string>(); s && value.is_string()) hint = task_hint(*s);
        found.emplace_back(std::string(key.str()), std::move(hint));
    }
    // Sorts the names of this file only, so those of the file read first stay ahead of the
    // second's.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, hint] : found) tasks.push_back(task(RepoTaskKind::cargo, std::move(name), std::move(hint)));
}

// No value means there is no Cargo.toml. With one, the list is never empty, since each of the five
// standard names is in it, either as an alias or added below.
std::optional<std::vector<RepoTask>> cargo_tasks(const std::string& repo) {
    if (!present(fs::path(repo) / "Cargo.toml")) return std::nullopt;
    std::vector<RepoTask> tasks;
    cargo_aliases(repo, ".cargo/config.toml", tasks);
    cargo_aliases(repo, ".cargo/config", tasks);
    for (const char* standard : {"build", "check", "test", "fmt", "clippy"}) {
        // An alias takes the place of the standard command of its name: with an alias "test" there
        // is one "cargo test", carrying the alias's own text as its hint.
        const bool taken = std::any_of(tasks.begin(), tasks.end(), [&](const RepoTask& t) { return t.name == standard; });
        if (!taken) tasks.push_back(task(RepoTaskKind::cargo, standard, fmt::format("standard cargo {}", standard)));
    }
    return tasks;
}

// Splits a stream's chunks into lines and emits each as it completes, a line longer than
// kTaskLineLimit cut there (the rest of it read and dropped, so one endless line never fills
// the memory) and marked; each line is also handed to `seen`.
class LinePump {
public:
    LinePump(call::AppHandle* app, const std::string& run_id, const char* stream,
             std::function<void(std::string_view)> seen)
        : app_(app), line_{run_id, stream, {}}, seen_(std::move(seen)) {}

    // Takes chunks cut anywhere: "ab\ncd" emits "ab" and keeps "cd" until a later chunk brings its
    // line end. An empty chunk stands for the end of the stream.
    void feed(std::string_view chunk) {
        if (chunk.empty()) return finish();
        std::size_t start = 0;
        for (;;) {
            std::size_t end = chunk.find('\n', start);
            if (end == std::string_view::npos) {
                take(chunk.substr(start));
                return;
            }
            take(chunk.substr(start, end - start));
            // Looked for in the joined line, so a "\r\n" split between two chunks is still
            // recognised. A cut line is left alone, as its last kept byte is not the line's end.
            if (!cut_ && !partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            emit();
            start = end + 1;
        }
    }
    // The last line, when the output ended without a line end.
    void finish() {
        // May be called again after an empty chunk has already ended the stream: emit leaves
        // `partial_` empty, so the second call sends nothing.
        if (!partial_.empty()) emit();
    }
    std::uint32_t lines() const { return count_; }

private:
    void take(std::string_view part) {
        // Once a line is cut, its further parts are dropped until emit clears the flag at the line
        // end.
        if (cut_) return;
        // One byte more than the limit is kept, to tell a line of exactly the limit from a longer one.
        const std::size_t room = kTaskLineLimit + 1 - std::min(partial_.size(), kTaskLineLimit + 1);
        // With 16380 bytes held, `room` is 5: the line grows to 16385 bytes at most, and passing
        // 16384 marks it as cut.
        partial_.append(part.substr(0, room));
        cut_ = partial_.size() > kTaskLineLimit;
    }

    void emit() {
        ++count_;
        if (cut_) {
            // A cut line holds one byte more than the limit, so this index is valid. If that byte
            // continues a character, the loop steps back to the character's first byte: one of
            // three bytes starting at 16383 is dropped whole, leaving 16383 bytes.
            std::size_t at = kTaskLineLimit;
            while (at > 0 && (static_cast<unsigned char>(partial_[at]) & 0xC0) == 0x80) --at;
            partial_.resize(at);
        }
        // Checked on the whole line rather than per chunk, so a character split between two chunks
        // is not taken for invalid bytes.
        line_.text = utf8::is_valid(partial_) ? std::move(partial_) : utf8::lossy(partial_);
        if (cut_) line_.text += kTaskLineCut;
        // A moved-from string has no certain content, so it is cleared before the next line is
        // gathered.
        partial_.clear();
        cut_ = false;
        // The view is good only during the call, as the next line overwrites the text.
        if (seen_) seen_(line_.text);
        // A line the window could not be sent still counts.
        if (app_ != nullptr) (void)call::emit_record(*app_, "task_run:line", line_);
    }

    call::AppHandle* app_;
    TaskRunLine line_;
    std::function<void(std::string_view)> seen_;
    std::string partial_;
    bool cut_ = false;
    std::uint32_t count_ = 0;
};

// The streamed runs going on, by their identifiers, each with its way to be cancelled. Two runs
// may share an identifier: a cancel reaches both.
struct RunningTasks {
    std::mutex lock;
    // Each flag is owned jointly with the run's ListedRun; `lock` must be held for every use of
    // the map.
    std::multimap<std::string, std::shared_ptr<std::atomic<bool>>> runs;
};

RunningTasks& running_tasks() {
    // Never deleted, so a run still ending on another thread while the program exits finds the
    // table and its mutex alive.
    static RunningTasks* tasks = new RunningTasks();
    return *tasks;
}

// A run listed for as long as it goes on.
class ListedRun {
public:
    explicit ListedRun(const std::string& run_id) : flag_(std::make_shared<std::atomic<bool>>(false)) {
        RunningTasks& all = running_tasks();
        std::lock_guard guard(all.lock);
        // Inserting or erasing other entries leaves a multimap's iterator valid, so the destructor
        // can remove exactly this run even when another has the same identifier.
        at_ = all.runs.emplace(run_id, flag_);
    }
    ~ListedRun() {
        RunningTasks& all = running_tasks();
        std::lock_guard guard(all.lock);
        all.runs.erase(at_);
    }
    // A copy would erase the same entry a second time.
    ListedRun(const ListedRun&) = delete;
    ListedRun& operator=(const ListedRun&) = delete;
    const std::shared_ptr<std::atomic<bool>>& flag() const { return flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
    std::multimap<std::string, std::shared_ptr<std::atomic<bool>>>::iterator at_;
};

// The program a shell line starts with, for naming what printed its problems.
std::string first_word(std::string_view command) {
    std::string_view rest = utf8::trim_white_space(command);
    std::size_t end = 0;
    while (end < rest.size() && utf8::white_space_at(rest, end) == 0) ++end;
    // For "  make -j4 all" the word handed over is "make".
    return ide::program_name(rest.substr(0, end));
}

}  // namespace

std::string task_hint(std::string_view text) {
    std::string_view head = utf8::first_chars(text, kHintChars);
    // `head` is a beginning of `text`, so equal sizes mean that nothing was cut.
    if (head.size() == text.size()) return std::string(text);
    return fmt::format("{}...", head);
}

void dedupe_tasks_by_name(std::vector<RepoTask>& tasks) {
    std::set<std::string> seen;
    // Only the name counts, not the tool: after make's "test", npm's "test" is dropped as well.
    std::erase_if(tasks, [&](const RepoTask& t) { return !seen.insert(t.name).second; });
}

DetectedRepoTasks detect_repo_tasks(const std::string& repo) {
    DetectedRepoTasks found{repo, {}, {}};
    // Gives either the tasks or the note, never both; the order of the calls below is the order of
    // the answer.
    auto add = [&](std::vector<RepoTask> tasks, const char* note) {
        if (tasks.empty()) found.notes.emplace_back(note);
        else found.tasks.insert(found.tasks.end(), tasks.begin(), tasks.end());
    };
    add(make_tasks(repo), "no Makefile");
    add(just_tasks(repo), "no justfile");
    add(npm_tasks(repo), "no package.json scripts");
    if (auto cargo = cargo_tasks(repo)) add(std::move(*cargo), "no Cargo.toml aliases");
    else found.notes.emplace_back("no Cargo.toml aliases");
    return found;
}

RepoTasksGrouped repo_tasks_grouped(const std::string& repo) {
    DetectedRepoTasks found = detect_repo_tasks(repo);
    // The notes are moved out here, while the tasks are still needed by the loop, which keeps
    // their order within each tool.
    RepoTasksGrouped grouped{found.repo, {}, {}, {}, {}, std::move(found.notes)};
    for (auto& t : found.tasks) {
        switch (t.kind) {
            case RepoTaskKind::make: grouped.make.push_back(std::move(t)); break;
            case RepoTaskKind::just: grouped.just.push_back(std::move(t)); break;
            case RepoTaskKind::npm: grouped.npm.push_back(std::move(t)); break;
            case RepoTaskKind::cargo: grouped.cargo.push_back(std::move(t)); break;
        }
    }
    return grouped;
}

AppError task_refusal(const std::string& command) {
    return ide::proposed_command_error(
        command, "It runs in your own shell with your own Git credentials: a push it makes does not pass the push gate.");
}

// Blocks until the child has ended. The checks come before anything is listed or started, so a
// refused call leaves no trace in the table and emits no event.
TaskRunResult task_run_stream(call::AppHandle* app, const std::string& run_id, const std::string& repo,
                              const std::string& command, const std::map<std::string, std::string>& extra_env,
                              bool confirmed) {
    if (utf8::trim_white_space(command).empty()) throw AppError::invalid("empty command");
    require_repo_dir(repo);
    // A shell line runs only where the user trusts the repository, or once the user has seen it.
    if (!confirmed && !ide::repo_trusted_by_user(repo)) throw task_refusal(command);
    std::error_code ec;
    // If the path cannot be resolved, `ec` stays set and read_problems does nothing; the run
    // itself goes on.
    const fs::path root = fs::canonical(repo, ec);
    const std::string source = first_word(command);
    std::vector<ide::IdeDiagnostic> problems;
    // Both pumps add to the one `problems` list without a lock, so on_output must not be called
    // for two chunks at once.
    auto read_problems = [&](std::string_view line) {
        if (problems.size() >= ide::kOutputProblemLimit || ec) return;
        // Asks only for as many as still fit, so the limit holds for both streams together.
        for (auto& p : ide::output_problems(root, root, line, source, ide::kOutputProblemLimit - problems.size()))
            problems.push_back(std::move(p));
    };
    LinePump out(app, run_id, "stdout", read_problems);
    LinePump err(app, run_id, "stderr", read_problems);
    // Listed before the child starts, so a cancel that comes in between is not lost. Its
    // destructor takes the run off the table on a throw too.
    ListedRun listed(run_id);
    process::Command child;
    child.program = "sh";
    // The whole line is one argument, so pipes, quotes and "&&" are left to the shell.
    child.args = {"-c", command};
    child.cwd = repo;
    for (const auto& [name, value] : extra_env) child.env[name] = value;
    child.keep_per_stream = 0;  // the lines go out as events; nothing is kept
    child.on_output = [&](int stream, std::string_view chunk) { (stream == 1 ? out : err).feed(chunk); };
    child.cancel = listed.flag();
    auto ran = process::run(child);
    // A failure here throws, so its run emits no "task_run:exit".
    if (!ran) {
        const std::string why = os_error_text(ran.error().code);
        if (ran.error().stage == process::Error::Stage::Start) throw AppError::other(fmt::format("spawn failed: {}", why));
        throw AppError::other(fmt::format("wait failed: {}", why));
    }
    // Sends a last line without a line end; this has to come before the exit event and before the
    // lines are counted.
    out.finish();
    err.finish();
    // An absent exit code does not equal 0, so a run ended by a signal is no success.
    TaskRunExit ended{run_id, ran->exit_code, ran->exit_code == 0, ran->cancelled};
    if (app != nullptr) (void)call::emit_record(*app, "task_run:exit", ended);
    return {run_id, command, ended.exit_code, ended.success, out.lines() + err.lines(), ended.cancelled,
            std::move(problems)};
}

// Only sets the flags and does not wait. A run stays listed until it has really ended, so a
// repeated cancel still answers true until then.
bool task_run_cancel(const std::string& run_id) {
    RunningTasks& all = running_tasks();
    std::lock_guard guard(all.lock);
    auto [from, to] = all.runs.equal_range(run_id);
    for (auto it = from; it != to; ++it) it->second->store(true);
    return from != to;
}

TerminalLaunch open_repo_terminal(const std::string& repo) {
    struct stat st {};
    if (::stat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::other(fmt::format("repo path is not a directory: {}", repo));
    // For the reply only; the terminal is opened with the path's own bytes.
    const std::string cwd = utf8::lossy(repo);
    static const std::vector<std::string> kEmulators = {"gnome-terminal", "konsole", "alacritty", "kitty", "xterm"};
    auto opened = terminal::open_in(repo, kEmulators);
    if (opened) return {*opened, cwd};
    // An empty error means that no emulator was found, any other that opening one failed.
    if (opened.error().empty())
        throw AppError::other("no Linux terminal emulator on PATH (tried gnome-terminal, konsole, alacritty, kitty, xterm)");
    throw AppError::other(fmt::format("no terminal opened: {}", terminal::failure_text(opened.error())));
}

}  // namespace qm::build_test

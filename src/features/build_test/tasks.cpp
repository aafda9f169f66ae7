#include "features/build_test/tasks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/env.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "features/build_test/toolchain.hpp"

namespace qm::build_test {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kHintChars = 120;

bool present(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The first of `names` in `repo` that exists, read as UTF-8 text; nothing when none exists or the
// one that does cannot be read as text.
std::optional<std::string> first_text(const std::string& repo, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const fs::path path = fs::path(repo) / name;
        if (!present(path)) continue;
        auto bytes = files::read_regular_file(path, UINT64_MAX, O_NONBLOCK);
        if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
        return std::move(*bytes);
    }
    return std::nullopt;
}

template <class F>
void for_each_line(std::string_view text, F&& on_line) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (end == std::string_view::npos) {
            if (!line.empty()) on_line(line);
            return;
        }
        on_line(line);
        start = end + 1;
    }
}

std::string_view skip_white(std::string_view s) {
    while (!s.empty()) {
        std::size_t n = utf8::white_space_at(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    return s;
}

// The words of a text split at runs of white space.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> words;
    s = skip_white(s);
    while (!s.empty()) {
        std::size_t i = 0;
        while (i < s.size() && utf8::white_space_at(s, i) == 0) ++i;
        words.push_back(s.substr(0, i));
        s = skip_white(s.substr(i));
    }
    return words;
}

bool plain_name(std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

RepoTask task(RepoTaskKind kind, std::string name, std::optional<std::string> hint) {
    static constexpr const char* kPrefix[] = {"make ", "just ", "npm run ", "cargo "};
    std::string line = kPrefix[static_cast<int>(kind)] + name;
    return {kind, std::move(name), line, std::move(hint), line};
}

std::vector<RepoTask> make_tasks(const std::string& repo) {
    std::vector<RepoTask> tasks;
    auto text = first_text(repo, {"Makefile", "makefile", "GNUmakefile"});
    if (!text) return tasks;
    for_each_line(*text, [&](std::string_view line) {
        if (line.starts_with('\t')) return;
        if (skip_white(line).starts_with('#')) return;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return;
        std::string_view targets = line.substr(0, colon);
        if (targets.find('=') != std::string_view::npos) return;
        for (std::string_view word : words_of(targets)) {
            if (word.find('%') != std::string_view::npos || word.starts_with('.') || !plain_name(word)) continue;
            tasks.push_back(task(RepoTaskKind::make, std::string(word), std::nullopt));
        }
    });
    dedupe_tasks_by_name(tasks);
    return tasks;
}

std::vector<RepoTask> just_tasks(const std::string& repo) {
    std::vector<RepoTask> tasks;
    auto text = first_text(repo, {"justfile", ".justfile", "Justfile"});
    if (!text) return tasks;
    for_each_line(*text, [&](std::string_view line) {
        if (line.starts_with(' ') || line.starts_with('\t')) return;
        std::string_view rest = skip_white(line);
        if (rest.empty() || rest.starts_with('#') || rest.starts_with('@')) return;
        std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return;
        auto words = words_of(rest.substr(0, colon));
        if (words.empty() || !plain_name(words.front())) return;
        tasks.push_back(task(RepoTaskKind::just, std::string(words.front()), std::nullopt));
    });
    dedupe_tasks_by_name(tasks);
    return tasks;
}

std::vector<RepoTask> npm_tasks(const std::string& repo) {
    std::vector<RepoTask> tasks;
    auto text = first_text(repo, {"package.json"});
    if (!text) return tasks;
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return tasks;
    auto scripts = doc.find("scripts");
    if (scripts == doc.end() || !scripts->is_object()) return tasks;
    // Object members come in ascending byte order of their names, a repeated name once (the later value).
    for (const auto& [name, value] : scripts->items()) {
        std::optional<std::string> hint;
        if (value.is_string()) hint = task_hint(value.get<std::string>());
        tasks.push_back(task(RepoTaskKind::npm, name, std::move(hint)));
    }
    return tasks;
}

void cargo_aliases(const fs::path& file, std::vector<RepoTask>& tasks) {
    if (!present(file)) return;
    auto bytes = files::read_regular_file(file, UINT64_MAX, O_NONBLOCK);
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
        if (auto s = value.value<std::string>(); s && value.is_string()) hint = task_hint(*s);
        found.emplace_back(std::string(key.str()), std::move(hint));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, hint] : found) tasks.push_back(task(RepoTaskKind::cargo, std::move(name), std::move(hint)));
}

std::optional<std::vector<RepoTask>> cargo_tasks(const std::string& repo) {
    if (!present(fs::path(repo) / "Cargo.toml")) return std::nullopt;
    std::vector<RepoTask> tasks;
    cargo_aliases(fs::path(repo) / ".cargo" / "config.toml", tasks);
    cargo_aliases(fs::path(repo) / ".cargo" / "config", tasks);
    for (const char* standard : {"build", "check", "test", "fmt", "clippy"}) {
        const bool taken = std::any_of(tasks.begin(), tasks.end(), [&](const RepoTask& t) { return t.name == standard; });
        if (!taken) tasks.push_back(task(RepoTaskKind::cargo, standard, fmt::format("standard cargo {}", standard)));
    }
    return tasks;
}

// Splits a stream's chunks into lines and emits each as it completes.
class LinePump {
public:
    LinePump(call::AppHandle* app, const std::string& run_id, const char* stream)
        : app_(app), line_{run_id, stream, {}} {}

    void feed(std::string_view chunk) {
        if (chunk.empty()) return finish();
        std::size_t start = 0;
        for (;;) {
            std::size_t end = chunk.find('\n', start);
            if (end == std::string_view::npos) {
                partial_.append(chunk.substr(start));
                return;
            }
            partial_.append(chunk.substr(start, end - start));
            if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            emit();
            start = end + 1;
        }
    }
    // The last line, when the output ended without a line end.
    void finish() {
        if (!partial_.empty()) emit();
    }
    std::uint32_t lines() const { return count_; }

private:
    void emit() {
        ++count_;
        line_.text = utf8::is_valid(partial_) ? std::move(partial_) : utf8::lossy(partial_);
        partial_.clear();
        // A line the window could not be sent still counts.
        if (app_ != nullptr) (void)call::emit_record(*app_, "task_run:line", line_);
    }

    call::AppHandle* app_;
    TaskRunLine line_;
    std::string partial_;
    std::uint32_t count_ = 0;
};

// PATH's folders, an empty entry standing for the current folder; the first whose `name` is a
// regular file (links followed; no execute test).
bool on_path(const std::string& name) {
    auto path = env::get("PATH");
    if (!path) return false;
    std::string_view rest = *path;
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        fs::path candidate = dir.empty() ? fs::path(name) : fs::path(std::string(dir)) / name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string task_hint(std::string_view text) {
    std::string_view head = utf8::first_chars(text, kHintChars);
    if (head.size() == text.size()) return std::string(text);
    return fmt::format("{}...", head);
}

void dedupe_tasks_by_name(std::vector<RepoTask>& tasks) {
    std::set<std::string> seen;
    std::erase_if(tasks, [&](const RepoTask& t) { return !seen.insert(t.name).second; });
}

DetectedRepoTasks detect_repo_tasks(const std::string& repo) {
    DetectedRepoTasks found{repo, {}, {}};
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

TaskRunResult task_run_stream(call::AppHandle* app, const std::string& run_id, const std::string& repo,
                              const std::string& command, const std::map<std::string, std::string>& extra_env) {
    if (utf8::trim_white_space(command).empty()) throw AppError::invalid("empty command");
    require_repo_dir(repo);
    LinePump out(app, run_id, "stdout");
    LinePump err(app, run_id, "stderr");
    process::Command child;
    child.program = "sh";
    child.args = {"-c", command};
    child.cwd = repo;
    for (const auto& [name, value] : extra_env) child.env[name] = value;
    child.keep_per_stream = 0;  // the lines go out as events; nothing is kept
    child.on_output = [&](int stream, std::string_view chunk) { (stream == 1 ? out : err).feed(chunk); };
    auto ran = process::run(child);
    if (!ran) {
        const std::string why = os_error_text(ran.error().code);
        if (ran.error().stage == process::Error::Stage::Start) throw AppError::other(fmt::format("spawn failed: {}", why));
        throw AppError::other(fmt::format("wait failed: {}", why));
    }
    out.finish();
    err.finish();
    TaskRunExit ended{run_id, ran->exit_code, ran->exit_code == 0};
    if (app != nullptr) (void)call::emit_record(*app, "task_run:exit", ended);
    return {run_id, command, ended.exit_code, ended.success, out.lines() + err.lines()};
}

TerminalLaunch open_repo_terminal(const std::string& repo) {
    struct stat st {};
    if (::stat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::other(fmt::format("repo path is not a directory: {}", repo));
    const std::string cwd = utf8::lossy(repo);
    std::string quoted = cwd;
    utf8::replace_all(quoted, "'", "'\\''");
    const struct {
        const char* name;
        std::vector<std::string> args;
    } emulators[] = {
        {"gnome-terminal", {"--working-directory", cwd}},
        {"konsole", {"--workdir", cwd}},
        {"alacritty", {"--working-directory", cwd}},
        {"kitty", {"--directory", cwd}},
        {"xterm", {"-e", "bash", "-c", fmt::format("cd '{}' && exec bash", quoted)}},
    };
    for (const auto& e : emulators) {
        if (!on_path(e.name)) continue;
        process::Command child;
        child.program = e.name;
        child.args = e.args;
        if (process::start_detached(child)) return {e.name, cwd};
    }
    throw AppError::other("no Linux terminal emulator on PATH (tried gnome-terminal, konsole, alacritty, kitty, xterm)");
}

}  // namespace qm::build_test

#include "core/platform/helper_process.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/base_sink.h>

#include "core/error/app_error.hpp"
#include "core/platform/env.hpp"
#include "core/platform/log.hpp"
#include "core/platform/process.hpp"
#include "core/platform/tool_run.hpp"
#include "core/platform/work_ticks.hpp"

namespace qm::platform {
namespace {

using Json = nlohmann::json;

spdlog::logger& lg() { return log::logger("quillmoor_lib::platform"); }

// The kinds by the names they cross with.
constexpr std::pair<ErrorKind, std::string_view> kKindNames[] = {
    {ErrorKind::Git, "git"},       {ErrorKind::Io, "io"},         {ErrorKind::TomlDe, "toml_de"},
    {ErrorKind::TomlSer, "toml_ser"}, {ErrorKind::Json, "json"},  {ErrorKind::Walk, "walk"},
    {ErrorKind::Sqlite, "sqlite"}, {ErrorKind::RepoNotFound, "repo_not_found"},
    {ErrorKind::Invalid, "invalid"}, {ErrorKind::Other, "other"},
};

std::string_view kind_name(ErrorKind kind) {
    for (const auto& [k, name] : kKindNames)
        if (k == kind) return name;
    return "other";
}

std::string failure_record(const AppError& e) {
    Json kept = Json::array();
    for (const std::string& part : e.kept()) kept.push_back(part);
    return Json{{"kind", kind_name(e.kind())}, {"text", e.payload()}, {"kept", std::move(kept)}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
}

// The failure a helper told; one that does not read as the record is told as it came.
AppError read_failure(std::string_view record, std::string_view what) {
    const Json j = Json::parse(record, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string() || !j.contains("text") || !j["text"].is_string())
        return AppError::other(fmt::format("{} failed: {}", what, record));
    ErrorKind kind = ErrorKind::Other;
    for (const auto& [k, name] : kKindNames)
        if (name == j["kind"].get<std::string>()) kind = k;
    AppError e(kind, j["text"].get<std::string>());
    if (const auto kept = j.find("kept"); kept != j.end() && kept->is_array())
        for (const Json& part : *kept)
            if (part.is_string()) e.keep(part.get<std::string>());
    return e;
}

// A log record of the helper, logged here under its origin.
void relog(std::string_view record) {
    const Json j = Json::parse(record, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return;
    const auto text = [&](const char* key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string origin = text("origin");
    const spdlog::level::level_enum level = spdlog::level::from_str(text("level"));
    if (origin.empty() || level == spdlog::level::off) return;
    log::logger(origin).log(level, "{}", text("text"));
}

// What the helper told: its answer or its failure, whichever came.
struct Told {
    std::optional<std::string> answer;
    std::optional<AppError> failure;
};

void read_line(std::string_view line, std::string_view what, Told& told, const std::function<void(std::string_view)>& on_line) {
    if (line.starts_with("done ")) {
        told.answer = std::string(line.substr(5));
    } else if (line.starts_with("failed ")) {
        told.failure = read_failure(line.substr(7), what);
    } else if (line.starts_with("log ")) {
        try {
            relog(line.substr(4));
        } catch (...) {
        }
    } else if (line == "alive") {
    } else if (on_line) {
        try {
            on_line(line);
        } catch (...) {
        }
    }
}

// One line of text: a line end inside it would end the answer early.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return fmt::format("{} seconds", limit.count() / 1000);
    return fmt::format("{} ms", limit.count());
}

// The job as the tests' QVX_TEST_HELPER_JOB holds it (answer_helper).
std::function<std::string()> held_for_tests(const std::function<std::string()>& job, std::chrono::milliseconds beat) {
    const std::string hold = env::get("QVX_TEST_HELPER_JOB").value_or("");
    if (hold == "stuck") {
        return [] {
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return std::string();
        };
    }
    if (hold == "crawling") {
        return [job, beat] {
            const auto until = std::chrono::steady_clock::now() + 2 * helper_stall_limit();
            while (std::chrono::steady_clock::now() < until) {
                tick_work();
                std::this_thread::sleep_for(beat / 4);
            }
            return job();
        };
    }
    return job;
}

struct HelperSetting {
    std::mutex lock;
    std::optional<std::filesystem::path> program;
};

HelperSetting& helper_setting() {
    static auto* setting = new HelperSetting();
    return *setting;
}

// The runs going on for each repository's view, each by its cancel.
struct ViewRuns {
    std::mutex lock;
    std::multimap<std::string, std::shared_ptr<std::atomic<bool>>> runs;
};

ViewRuns& view_runs() {
    static auto* runs = new ViewRuns();
    return *runs;
}

// A run listed under its view for as long as it lasts.
class ListedRun {
public:
    ListedRun(const std::optional<std::string>& view, std::shared_ptr<std::atomic<bool>> cancel) {
        if (!view) return;
        std::lock_guard guard(view_runs().lock);
        at_ = view_runs().runs.emplace(*view, std::move(cancel));
        listed_ = true;
    }
    ~ListedRun() {
        if (!listed_) return;
        std::lock_guard guard(view_runs().lock);
        view_runs().runs.erase(at_);
    }
    ListedRun(const ListedRun&) = delete;
    ListedRun& operator=(const ListedRun&) = delete;

private:
    bool listed_ = false;
    std::multimap<std::string, std::shared_ptr<std::atomic<bool>>>::iterator at_;
};

// The helper's log records as "log" lines on its output.
class HelperLogSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit HelperLogSink(std::FILE* out) : out_(out) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const auto level = spdlog::level::to_string_view(msg.level);
        const std::string record = Json{{"level", std::string_view(level.data(), level.size())},
                                        {"origin", std::string_view(msg.logger_name.data(), msg.logger_name.size())},
                                        {"text", std::string_view(msg.payload.data(), msg.payload.size())}}
                                       .dump(-1, ' ', false, Json::error_handler_t::replace);
        std::fprintf(out_, "log %s\n", record.c_str());
        std::fflush(out_);
    }
    void flush_() override { std::fflush(out_); }

private:
    std::FILE* out_;
};

}  // namespace

void set_history_helper(std::optional<std::filesystem::path> program) {
    std::lock_guard guard(helper_setting().lock);
    helper_setting().program = std::move(program);
}

std::optional<std::filesystem::path> history_helper() {
    std::lock_guard guard(helper_setting().lock);
    return helper_setting().program;
}

void use_history_helper_beside_program() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path program = self.parent_path() / kHistoryHelperName;
    if (!ec && ::access(program.c_str(), X_OK) == 0) {
        set_history_helper(program);
        return;
    }
    lg().warn("no {} beside the program: long histories are read in this process", kHistoryHelperName);
    set_history_helper(std::nullopt);
}

std::chrono::milliseconds helper_stall_limit() {
    return process::limit_from_env("QVX_TEST_HELPER_STALL_MS", std::chrono::seconds(30));
}

std::string run_helper(const std::filesystem::path& program, const std::vector<std::string>& args, std::string_view what,
                       const HelperRun& run) {
    process::Command command;
    command.program = program.string();
    command.args = args;
    command.keep_per_stream = 64 * 1024;
    const std::chrono::milliseconds stall_limit = helper_stall_limit();
    command.stall_limit = stall_limit;
    command.cancel = run.cancel ? run.cancel : std::make_shared<std::atomic<bool>>(false);
    const ListedRun listed(run.view, command.cancel);
    Told told;
    std::string pending;
    command.on_output = [&](int stream, std::string_view chunk) {
        if (stream != 1) return;
        pending += chunk;
        std::size_t from = 0;
        for (std::size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1)
            read_line(std::string_view(pending).substr(from, nl - from), what, told, run.on_line);
        pending.erase(0, from);
    };
    const auto ran = process::run(command);
    if (!ran) throw AppError::io(fmt::format("{} could not start: {}", what, os_error_text(ran.error().code)));
    if (ran->cancelled) {
        lg().info("{} ({}) cancelled", what, fmt::join(args, " "));
        throw AppError::other(fmt::format("{} was cancelled", what));
    }
    // What it told counts, also when it then hung instead of ending.
    if (told.failure) throw *told.failure;
    if (told.answer && (ran->success() || ran->stalled)) return std::move(*told.answer);
    if (ran->stalled) {
        lg().warn("{} ({}) said nothing for {} and was ended: {}", what, fmt::join(args, " "), duration_text(stall_limit),
                  ran->err);
        throw AppError::other(
            fmt::format("{} stopped answering: it said nothing for {} and was ended", what, duration_text(stall_limit)));
    }
    const std::string why = ran->signal ? fmt::format("it was ended by signal {}", *ran->signal)
                                        : fmt::format("it ended with status {}", ran->exit_code.value_or(-1));
    lg().warn("{} ({}) stopped: {}: {}", what, fmt::join(args, " "), why, ran->err);
    throw AppError::other(fmt::format("{} stopped before it was done ({})", what, why));
}

void cancel_view_helpers(const std::string& repo) noexcept {
    try {
        std::lock_guard guard(view_runs().lock);
        const auto [from, to] = view_runs().runs.equal_range(repo);
        for (auto it = from; it != to; ++it) it->second->store(true);
    } catch (...) {
    }
}

void log_to_helper_output(std::FILE* out) { log::init_from_env(std::make_shared<HelperLogSink>(out)); }

int answer_helper(std::FILE* out, const std::function<std::string()>& job) {
    // The beat: a quarter of the window's limit when that is shorter (the helper has the
    // window's environment).
    const auto beat = std::min(kHelperBeat, std::max(helper_stall_limit() / 4, std::chrono::milliseconds(1)));
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread beating([&] {
        std::unique_lock hold(lock);
        std::uint64_t seen = work_ticks();
        while (!ended.wait_for(hold, beat, [&] { return done; })) {
            // Time passing is no sign of life: only work done since the last beat is, or a call
            // that works out of sight still under way.
            const std::uint64_t now = work_ticks();
            if (now == seen && !call_under_way()) continue;
            seen = now;
            std::fputs("alive\n", out);
            std::fflush(out);
        }
    });
    const auto stop_beating = [&] {
        {
            std::lock_guard hold(lock);
            done = true;
        }
        ended.notify_all();
        beating.join();
    };
    int status = 1;
    std::string line;
    try {
        line = "done " + one_line(held_for_tests(job, beat)());
        status = 0;
    } catch (const AppError& e) {
        line = "failed " + failure_record(e);
    } catch (const std::exception& e) {
        line = "failed " + failure_record(AppError::other(e.what()));
    }
    stop_beating();
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
    return status;
}

}  // namespace qm::platform

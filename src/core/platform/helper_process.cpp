#include "core/platform/helper_process.hpp"

#include <algorithm>
#include <mutex>

#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/process.hpp"

namespace qm::platform {
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::platform"); }

// What the helper told: its answer or its failure, whichever came.
struct Told {
    std::optional<std::string> answer;
    std::optional<AppError> failure;
};

void read_line(std::string_view line, Told& told, const std::function<void(std::string_view)>& on_line) {
    if (line.starts_with("done ")) {
        told.answer = std::string(line.substr(5));
    } else if (line.starts_with("failed ")) {
        line.remove_prefix(7);
        const std::size_t space = std::min(line.find(' '), line.size());
        const std::string_view code = line.substr(0, space);
        int kind = -1;
        if (!code.empty() && code.size() < 4 && code.find_first_not_of("0123456789") == std::string_view::npos)
            kind = std::stoi(std::string(code));
        const auto error_kind = kind >= 0 && kind <= static_cast<int>(ErrorKind::Other) ? static_cast<ErrorKind>(kind)
                                                                                         : ErrorKind::Other;
        told.failure = AppError(error_kind, std::string(line.substr(std::min(space + 1, line.size()))));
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

struct HelperSetting {
    std::mutex lock;
    std::optional<std::filesystem::path> program;
};

HelperSetting& helper_setting() {
    static auto* setting = new HelperSetting();
    return *setting;
}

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

std::string run_helper(const std::filesystem::path& program, const std::vector<std::string>& args, std::string_view what,
                       const std::function<void(std::string_view line)>& on_line) {
    process::Command command;
    command.program = program.string();
    command.args = args;
    command.keep_per_stream = 64 * 1024;
    Told told;
    std::string pending;
    command.on_output = [&](int stream, std::string_view chunk) {
        if (stream != 1) return;
        pending += chunk;
        std::size_t from = 0;
        for (std::size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1)
            read_line(std::string_view(pending).substr(from, nl - from), told, on_line);
        pending.erase(0, from);
    };
    const auto ran = process::run(command);
    if (!ran) throw AppError::io(fmt::format("{} could not start: {}", what, os_error_text(ran.error().code)));
    if (told.failure) throw *told.failure;
    if (!told.answer || !ran->success()) {
        const std::string why = ran->signal ? fmt::format("it was ended by signal {}", *ran->signal)
                                            : fmt::format("it ended with status {}", ran->exit_code.value_or(-1));
        lg().warn("{} ({}) stopped: {}: {}", what, fmt::join(args, " "), why, ran->err);
        throw AppError::other(fmt::format("{} stopped before it was done ({})", what, why));
    }
    return std::move(*told.answer);
}

int answer_helper(std::FILE* out, const std::function<std::string()>& job) {
    int status = 1;
    try {
        const std::string answer = one_line(job());
        std::fprintf(out, "done %s\n", answer.c_str());
        status = 0;
    } catch (const AppError& e) {
        std::fprintf(out, "failed %d %s\n", static_cast<int>(e.kind()), one_line(e.payload()).c_str());
    } catch (const std::exception& e) {
        std::fprintf(out, "failed %d %s\n", static_cast<int>(ErrorKind::Other), one_line(e.what()).c_str());
    }
    std::fflush(out);
    return status;
}

}  // namespace qm::platform

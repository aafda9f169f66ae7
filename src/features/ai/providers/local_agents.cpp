#include "features/ai/providers/local_agents.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/env.hpp"
#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"

namespace qm::ai {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kFailureMessageChars = 2000;

bool is_control(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

}  // namespace

std::optional<fs::path> cli_search_path(const std::vector<std::string>& names) {
    auto path_value = env::get("PATH");
    if (!path_value) return std::nullopt;
    std::string_view rest = *path_value;
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        for (const auto& name : names) {
            fs::path candidate = dir.empty() ? fs::path(name) : fs::path(dir) / name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::expected<void, std::string> start_official_cli_sign_in(const CliCommand& command,
                                                            const std::vector<std::string>& sign_in_args) {
    auto started = start_cli_detached(command, sign_in_args);
    if (!started) return std::unexpected(fmt::format("Could not start official CLI sign-in: {}", started.error()));
    return {};
}

std::string cli_failure_message(std::string_view label, const CliOutput& run) {
    const std::string err = utf8::lossy(run.stderr_bytes);
    const std::string out = utf8::lossy(run.stdout_bytes);
    std::string_view chosen = utf8::trim_white_space(err);
    if (chosen.empty()) chosen = utf8::trim_white_space(out);
    chosen = utf8::first_chars(chosen, kFailureMessageChars);
    if (chosen.empty()) return fmt::format("{} exited with status {}", label, run.status.text());
    return std::string(chosen);
}

std::optional<std::string> first_output_line(std::string_view bytes) {
    const std::string text = utf8::lossy(bytes);
    std::string_view rest = text;
    for (;;) {
        std::size_t lf = rest.find('\n');
        std::string_view line = utf8::trim_white_space(rest.substr(0, lf));
        if (!line.empty()) return std::string(line);
        if (lf == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(lf + 1);
    }
}

bool is_api_key_auth(const std::optional<std::string>& method) {
    if (!method) return false;
    const std::string lower = utf8::ascii_lower(*method);
    return lower.find("api") != std::string::npos && lower.find("key") != std::string::npos;
}

std::string build_local_agent_prompt(std::string_view preamble, const std::vector<Message>& messages) {
    std::string out(preamble);
    out += "\n\n";
    for (const auto& m : messages) {
        out += utf8::to_upper(m.role);
        out += ":\n";
        out += m.content;
        out += "\n\n";
    }
    return out;
}

bool is_account_default_model(std::string_view model) { return model == "account-default"; }

std::string choose_local_agent_model(const std::string& request_model, const std::string& settings_model) {
    if (utf8::trim_white_space(request_model).empty() || is_account_default_model(request_model))
        return settings_model;
    return request_model;
}

std::optional<std::string> refuse_local_agent_model(std::string_view model) {
    if (model.starts_with('-')) return fmt::format("unsupported model `{}`: a model name cannot start with \"-\"", model);
    for (std::size_t i = 0; i < model.size();) {
        auto d = utf8::decode_at(model, i);
        if (!d) {
            ++i;
            continue;
        }
        if (is_control(d->value)) return std::string("unsupported model: a model name cannot hold control characters");
        i += d->length;
    }
    return std::nullopt;
}

std::expected<fs::path, std::string> local_agent_scratch_dir(std::string_view name) {
    auto tmp = env::get("TMPDIR");
    fs::path base = tmp && !tmp->empty() ? fs::path(*tmp) : fs::path("/tmp");
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));

    // Per user: the temporary folder is shared, and another user's folder (or a link planted
    // under our name) must never receive our prompts.
    const uid_t uid = ::geteuid();
    fs::path dir = base / fmt::format("{}-{}", name, uid);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error_text(errno));
    files::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        int e = errno == ELOOP ? ENOTDIR : errno;
        return std::unexpected(os_error_text(e));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (st.st_uid != uid)
        return std::unexpected(fmt::format("scratch folder {} belongs to another user", utf8::lossy(dir.string())));
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return std::unexpected(os_error_text(errno));
    return dir;
}

ScratchPromptFile::~ScratchPromptFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

ScratchPromptFile& ScratchPromptFile::operator=(ScratchPromptFile&& other) noexcept {
    if (this != &other) {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

std::expected<ScratchPromptFile, std::string> write_scratch_prompt_file(const fs::path& folder, std::string_view text) {
    fs::path path = folder / fmt::format("qvx-prompt-{}.txt", uuid::new_v4());
    files::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return std::unexpected(os_error_text(errno));
    ScratchPromptFile file(path);  // removed again should the write fail
    if (auto written = files::write_all(fd.get(), text); !written) return std::unexpected(os_error_text(written.error()));
    if (fd.close() != 0) return std::unexpected(os_error_text(errno));
    return file;
}

}  // namespace qm::ai

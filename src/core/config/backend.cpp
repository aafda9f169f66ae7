#include "core/config/backend.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "core/config/git_env.hpp"
#include "core/config/text.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/env.hpp"
#include "core/platform/log.hpp"
#include "core/platform/process.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::credentials {
namespace fs = std::filesystem;
namespace {

spdlog::logger& logger() { return log::logger("quillmoor_lib::credentials"); }

// The last component of a "/" path, as a path library names a file: trailing slashes and "."
// components do not count; nothing for "/" or a path ending in "..".
std::optional<std::string_view> last_component(std::string_view s) {
    std::optional<std::string_view> last;
    size_t i = 0;
    // The bound includes s.size(), so an empty string or a trailing slash gives one last empty
    // part, which is skipped. "/opt/gh/./" splits into "", "opt", "gh", "." and "", and "gh"
    // stays.
    while (i <= s.size()) {
        size_t slash = s.find('/', i);
        if (slash == std::string_view::npos) slash = s.size();
        std::string_view part = s.substr(i, slash - i);
        if (!part.empty() && part != ".") last = part;
        i = slash + 1;
    }
    if (last && *last == "..") return std::nullopt;
    return last;
}

// Removes the suffix as often as it occurs, so "gh.exe.exe" becomes "gh". The match is
// case-sensitive and runs before the callers lower-case the name.
std::string_view strip_exe_suffixes(std::string_view s) {
    while (s.size() >= 4 && s.substr(s.size() - 4) == ".exe") s.remove_suffix(4);
    return s;
}

constexpr std::string_view kHelperPrefix = "git-credential-";

// The gh tool's helper written as "!<gh> auth git-credential" (the program may be quoted).
std::optional<CredentialBackend> vet_gh_form(std::string_view value) {
    if (value.empty() || value.front() != '!') return std::nullopt;
    std::string_view after = utf8::trim_white_space(value.substr(1));
    std::string_view token, rest;
    if (!after.empty() && (after.front() == '"' || after.front() == '\'')) {
        // The quote closes at the next character of the same kind; a backslash does not escape it.
        // A value with no closing quote is refused.
        size_t close = after.find(after.front(), 1);
        if (close == std::string_view::npos) return std::nullopt;
        token = after.substr(1, close - 1);
        rest = after.substr(close + 1);
    } else {
        auto split = text::words(after);
        if (split.empty()) return std::nullopt;
        token = split.front();
        // The token must be a view into the same buffer as the text, since its end is found by
        // pointer difference: for "gh auth git-credential" the offset is 2.
        rest = after.substr(static_cast<size_t>(token.data() + token.size() - after.data()));
        // The text after the first white space character: drop that one character.
        if (!rest.empty()) rest.remove_prefix(utf8::white_space_at(rest, 0));
    }
    rest = utf8::trim_white_space(rest);
    // The comparison is exact, so further arguments or a second space between the two words refuse
    // the value. An empty quoted program is caught here too.
    if (rest != "auth git-credential" || token.empty()) return std::nullopt;
    auto file = last_component(token);
    if (!file || utf8::ascii_lower(strip_exe_suffixes(*file)) != "gh") return std::nullopt;
    return CredentialBackend{std::string(value),
                             CredentialBackend::HelperCommand{std::string(token), {"auth", "git-credential"}}};
}

process::Command git_command(std::vector<std::string> args, const std::optional<fs::path>& working_dir) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = std::move(args);
    cmd.env = git_prompt_free_env();
    // Set after the base environment is assigned, so these two entries replace whatever it held
    // for them.
    cmd.env["GIT_ASKPASS"] = "";
    cmd.env["SSH_ASKPASS"] = "";
    std::error_code ec;
    // A folder that is missing or cannot be examined is skipped without an exception, and the
    // command keeps its default working directory.
    if (working_dir && fs::is_directory(*working_dir, ec)) cmd.cwd = *working_dir;
    return cmd;
}

// ": <standard error, trimmed>." or "." alone; URL credentials never reach the text.
std::string failure_detail(const std::string& err) {
    std::string decoded = utf8::lossy(err);
    std::string_view trimmed = utf8::trim_white_space(decoded);
    if (trimmed.empty()) return ".";
    return ": " + strip_url_credentials(trimmed) + ".";
}

// Git's helper folder depends only on which git runs (found through PATH) and GIT_EXEC_PATH: it
// is asked once per process for each pair, which spares every later credential operation one
// start of git. A failed answer is not kept: the user may mend git and try again.
class HelperDirs {
public:
    // Hands back a copy, so the caller holds no reference into the map once the lock is released.
    std::optional<std::string> find(const std::string& key) {
        std::lock_guard hold(lock_);
        auto it = dirs_.find(key);
        if (it == dirs_.end()) return std::nullopt;
        return it->second;
    }
    // Two threads may both miss and both ask git, as the lock is not held in between; the later
    // answer then simply replaces the earlier one.
    void keep(std::string key, std::string dir) {
        std::lock_guard hold(lock_);
        dirs_.insert_or_assign(std::move(key), std::move(dir));
    }

private:
    std::mutex lock_;
    std::map<std::string, std::string> dirs_;
};

HelperDirs& helper_dirs() {
    static HelperDirs dirs;
    return dirs;
}

std::string helper_dir_key() {
    // Read afresh on each call, so a changed PATH gives a new key and git is asked again. An unset
    // variable and an empty one give the same key.
    return env::get("PATH").value_or("") + '\n' + env::get("GIT_EXEC_PATH").value_or("");
}

bool regular_file_at(const fs::path& p) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a directory or a
    // dangling link does not.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The parent as a path library gives it: nothing for a root or an empty path.
std::optional<fs::path> parent_of(const fs::path& p) {
    if (p.empty() || p == p.root_path()) return std::nullopt;
    return p.parent_path();
}

// Lists the places to probe, in order. For the folder "/usr/lib/git-core" and the subcommand
// "credential-libsecret" these are "/usr/lib/git-core/git-credential-libsecret",
// "/usr/bin/git-credential-libsecret", then that name in each PATH folder.
std::vector<fs::path> candidate_files(const CredentialBackend& backend, const fs::path& helper_dir) {
    std::vector<fs::path> out;
    auto add = [&](fs::path p) {
        // A path already listed keeps its first place, as when "/usr/bin" comes both from the
        // helper folder and from PATH.
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
    };
    if (auto* sub = std::get_if<CredentialBackend::GitSubcommand>(&backend.launch)) {
        std::string name = "git-" + sub->subcommand;
        add(helper_dir / name);
        if (auto parent = parent_of(helper_dir)) {
            if (auto grandparent = parent_of(*parent)) add(*grandparent / "bin" / name);
        }
        std::string path_value = env::get("PATH").value_or("");
        size_t start = 0;
        // An empty PATH entry, a trailing one included, yields the bare file name, which is looked
        // up in the current directory of this process.
        while (start <= path_value.size()) {
            size_t colon = path_value.find(':', start);
            if (colon == std::string::npos) colon = path_value.size();
            add(fs::path(path_value.substr(start, colon - start)) / name);
            start = colon + 1;
        }
    } else if (auto* path = std::get_if<CredentialBackend::HelperPath>(&backend.launch)) {
        add(path->path);
    } else if (auto* command = std::get_if<CredentialBackend::HelperCommand>(&backend.launch)) {
        add(command->program);
    }
    return out;
}

}  // namespace

std::optional<CredentialBackend> vet_credential_helper(std::string_view raw) {
    std::string_view value = utf8::trim_white_space(raw);
    // Must come before the general checks, which refuse whatever begins with "!".
    if (auto gh = vet_gh_form(value)) return gh;

    std::string_view helper = value;
    while (!helper.empty() && (helper.front() == '"' || helper.front() == '\'')) helper.remove_prefix(1);
    while (!helper.empty() && (helper.back() == '"' || helper.back() == '\'')) helper.remove_suffix(1);
    // A value made of quotes alone ends here; the front() calls below need at least one character.
    if (helper.empty()) return std::nullopt;

    // "/usr/lib/git-core/git-credential-libsecret" is reduced to "libsecret" by this line and the
    // next. A value without a usable last component is judged whole.
    std::string name = utf8::ascii_lower(strip_exe_suffixes(last_component(helper).value_or(helper)));
    if (name.size() > 14 && name.starts_with(kHelperPrefix)) name.erase(0, kHelperPrefix.size());

    std::string lower_helper = utf8::ascii_lower(helper);
    if (name == "store" || lower_helper.starts_with("store ")) return std::nullopt;  // plaintext file
    if (name == "cache" || lower_helper.starts_with("cache ")) return std::nullopt;  // memory only
    if (helper.front() == '!') return std::nullopt;                                   // shell line
    // A helper with arguments is refused, and so is a path containing white space.
    if (text::words(helper).size() > 1) return std::nullopt;

    if (name != "libsecret") return std::nullopt;
    CredentialBackend backend;
    backend.label = std::string(helper);
    // An absolute path is launched as that very file. Both "libsecret" and
    // "git-credential-libsecret" become the subcommand "credential-libsecret", which git resolves
    // itself.
    if (helper.front() == '/') backend.launch = CredentialBackend::HelperPath{std::string(helper)};
    else backend.launch = CredentialBackend::GitSubcommand{"credential-" + name};
    return backend;
}

std::string credential_helper_name(const CredentialBackend& backend) {
    std::string_view s = backend.label;
    // The label of a HelperCommand is the whole "!..." line, so the name has to come from the
    // program.
    if (auto* command = std::get_if<CredentialBackend::HelperCommand>(&backend.launch)) s = command->program;
    if (size_t slash = s.find_last_of("/\\"); slash != std::string_view::npos) s = s.substr(slash + 1);
    if (s.ends_with(".exe")) s.remove_suffix(4);
    if (s.size() >= kHelperPrefix.size() && s.starts_with(kHelperPrefix)) s.remove_prefix(kHelperPrefix.size());
    return std::string(s);
}

CredentialBackend resolve_credential_backend(std::string_view key_url, const std::optional<fs::path>& working_dir) {
    std::vector<fs::path> stand_ins{fs::path(INSTALLED_CREDENTIAL_HELPER)};
    // A program run from its build folder has the helper built beside it.
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && self.has_parent_path()) stand_ins.push_back(self.parent_path() / CREDENTIAL_HELPER_FILE);
    return detail::resolve_credential_backend(key_url, working_dir, stand_ins);
}

namespace detail {

CredentialBackend resolve_credential_backend(std::string_view key_url, const std::optional<fs::path>& working_dir,
                                             const std::vector<fs::path>& stand_ins) {
    const std::string hint(CREDENTIAL_SETUP_HINT);

    // 1. The helpers the user's configuration names for this URL.
    auto config = process::run(
        git_command({"config", "--get-urlmatch", "--", "credential.helper", std::string(key_url)}, working_dir));
    // This covers git not running at all; a git that ran and failed is judged by its exit code
    // below.
    if (!config) {
        throw AppError::other(fmt::format("QVX could not inspect the configured credential backend: {}. {}",
                                          os_error_text(config.error().code), hint));
    }
    std::vector<std::string> values;
    if (config->exit_code == 0) {
        std::string out = utf8::lossy(config->out);
        size_t start = 0;
        while (start < out.size()) {
            size_t nl = out.find('\n', start);
            if (nl == std::string::npos) nl = out.size();
            std::string_view line = utf8::trim_white_space(std::string_view(out).substr(start, nl - start));
            if (!line.empty()) values.emplace_back(line);
            start = nl + 1;
        }
    } else if (!(config->exit_code == 1 && config->err.empty())) {
        // Exit code 1 with a silent standard error is how git config reports an unset key, and it
        // leads to the default helper. Any other failure stops here, rather than passing for
        // "nothing configured".
        throw AppError::other("QVX could not inspect the configured credential backend" +
                              failure_detail(config->err) + " " + hint);
    }

    // 2 and 3. The last acceptable value wins; without one, the libsecret helper.
    std::optional<CredentialBackend> chosen;
    // A refused value does not undo an earlier accepted one: "libsecret" followed by "store" still
    // chooses libsecret.
    for (const auto& v : values) {
        if (auto b = vet_credential_helper(v)) chosen = std::move(b);
    }
    // Dereferencing the default is sound because the bare word "libsecret" passes every test of
    // the vetting.
    CredentialBackend backend = chosen ? *chosen : *vet_credential_helper("libsecret");

    // 4 to 6. The helper must exist on this machine.
    bool not_found = false;  // Git could be asked, and the helper is nowhere it looks
    auto find_helper = [&]() -> std::optional<AppError> {
        const std::string key = helper_dir_key();
        std::optional<std::string> known = helper_dirs().find(key);
        if (!known) {
            auto exec_path = process::run(git_command({"--exec-path"}, working_dir));
            if (!exec_path) {
                return AppError::other(fmt::format("QVX could not locate Git's native credential support: {}. {}",
                                                   os_error_text(exec_path.error().code), hint));
            }
            if (exec_path->exit_code != 0) {
                return AppError::other("QVX could not locate Git's native credential support" +
                                       failure_detail(exec_path->err) + " " + hint);
            }
            std::string out = utf8::lossy(exec_path->out);
            std::string_view dir = utf8::trim_white_space(out);
            if (dir.empty()) return AppError::other("Git returned an empty credential support path. " + hint);
            // Trailing slashes go because the parent of "/usr/lib/git-core/" would be the same
            // folder without the slash, and the "bin" candidate would become "/usr/lib/bin"
            // instead of "/usr/bin". A lone "/" is kept.
            known = std::string(dir);
            while (known->size() > 1 && known->back() == '/') known->pop_back();
            helper_dirs().keep(key, *known);
        }
        const std::string& helper_dir = *known;
        for (const auto& candidate : candidate_files(backend, helper_dir)) {
            if (regular_file_at(candidate)) return std::nullopt;
        }
        not_found = true;
        return AppError::other(fmt::format("The encrypted credential backend '{}' could not be found. {}",
                                           credential_helper_name(backend), hint));
    };
    std::optional<AppError> missing = find_helper();
    if (!missing) {
        logger().debug("credential backend: {}", backend.label);
        return backend;
    }

    // 7. The copy installed with the program, else the one beside it, stands in for a missing
    // libsecret helper.
    if (credential_helper_name(backend) != "libsecret") throw *missing;
    for (const fs::path& copy : stand_ins) {
        if (!regular_file_at(copy)) continue;
        logger().debug("credential backend: stand-in copy {}", copy.string());
        std::string path = copy.string();
        if (auto vetted = vet_credential_helper(path)) return *vetted;
        // Reached when vetting refuses the path, for instance because a build folder has a space
        // in its name; the file is known to exist, so it is used directly.
        return CredentialBackend{path, CredentialBackend::HelperPath{path}};
    }
    // When git itself could not be asked, its own error is the useful one, and advice on
    // installing the helper would mislead.
    if (!not_found) throw *missing;
    throw AppError::other(missing->text() + " " + std::string(LINUX_HELPER_HINT));
}

}  // namespace detail
}  // namespace qm::credentials

/*
 * Reads and changes git's identity and signing settings by running git and gpg as child processes
 * and parsing what they print. Nothing is cached here: each call starts the tools again, so
 * results follow changes made outside the program. Failed reads come back as absent values or
 * empty lists, with one exception for a gpg that cannot be started, while failed writes throw an
 * AppError naming the setting.
 */
#include "features/security/signing/identity.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/security/signing/tools.hpp"

namespace qm::security {

namespace {

// Git and gpg talk English whatever the user's language, so their words can be read.
const std::map<std::string, std::optional<std::string>>& c_locale() {
    static const std::map<std::string, std::optional<std::string>> env = {{"LC_ALL", "C"}, {"LANGUAGE", std::nullopt}};
    return env;
}

// Turns a config read into a value: a run that failed and output that is blank after trimming both
// give nullopt, so callers cannot tell an unset key from a git that did not run. The trimming also
// drops the newline git prints after the value.
std::optional<std::string> config_value(const ToolRun& run) {
    if (!run.ok()) return std::nullopt;
    std::string v(utf8::trim_white_space(run.out));
    if (v.empty()) return std::nullopt;
    return v;
}

// A failed write, as the error the caller reports.
std::string failure_reason(const ToolRun& run) {
    // A tool that never started has written no error output, so the reason comes from the saved
    // errno instead.
    return run.started ? run.err : os_error_text(run.start_errno);
}

void config_write(const std::string& repo, const std::vector<std::string>& args, const std::string& label) {
    ToolRun run = run_tool("git", args, repo);
    if (!run.ok()) throw AppError::other(fmt::format("git config {} failed: {}", label, failure_reason(run)));
}

// Keeps empty fields, because callers pick fields by position: "sec:u::1" gives "sec", "u", "" and
// "1". Even an empty line yields one empty field, so element 0 exists in every result.
std::vector<std::string> split_colons(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = line.find(':', start);
        fields.emplace_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return fields;
}

}  // namespace

std::optional<std::string> read_git_config_local(const std::string& repo, const std::string& key) {
    return config_value(run_tool("git", {"config", "--local", key}, repo));
}

std::optional<std::string> read_git_config_global(const std::string& key) {
    return config_value(run_tool("git", {"config", "--global", key}));
}

// With no scope option git answers with the value in effect, so a repository setting wins over a
// global one.
std::optional<std::string> read_git_config(const std::string& repo, const std::string& key) {
    return config_value(run_tool("git", {"config", key}, repo));
}

GitIdentity identity_get(const std::string& repo) {
    GitIdentity id;
    id.name = read_git_config_local(repo, "user.name");
    id.email = read_git_config_local(repo, "user.email");
    // Global values become the source only when the repository sets neither key. With just a local
    // email, the name is filled in from the global configuration below and the source still reads
    // "local".
    if (!id.name && !id.email) {
        id.name = read_git_config_global("user.name");
        id.email = read_git_config_global("user.email");
        id.source = "global";
        return id;
    }
    id.source = "local";
    if (!id.name) id.name = read_git_config_global("user.name");
    if (!id.email) id.email = read_git_config_global("user.email");
    return id;
}

// The two keys are written one after the other, so if the email write throws, the new name stays
// in place. The result is read back from git rather than built from the arguments.
GitIdentity identity_set(const std::string& repo, const std::string& name, const std::string& email) {
    config_write(repo, {"config", "--local", "user.name", name}, "user.name");
    config_write(repo, {"config", "--local", "user.email", email}, "user.email");
    return identity_get(repo);
}

void identity_clear(const std::string& repo) {
    for (const char* key : {"user.name", "user.email"}) {
        ToolRun run = run_tool("git", {"config", "--local", "--unset", key}, repo);
        // Exit status 5: the key was not set, which is what clearing wants.
        if (run.ok() || (run.started && run.exit_code == 5)) continue;
        throw AppError::other(fmt::format("git config --unset {} failed: {}", key, failure_reason(run)));
    }
}

// Builds one entry per primary key: a "sec" or "pub" line opens it, later lines fill it, and the
// next such line or the end of the listing closes it. Lines of other types are ignored, as are
// "fpr" and "uid" lines before the first key.
std::vector<GpgKeyInfo> parse_gpg_colon_listing(std::string_view listing) {
    std::vector<GpgKeyInfo> out;
    std::optional<GpgKeyInfo> current;
    while (!listing.empty()) {
        std::size_t nl = listing.find('\n');
        std::string_view line = listing.substr(0, nl);
        listing = nl == std::string_view::npos ? std::string_view() : listing.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto f = split_colons(line);
        const std::string& type = f[0];
        if (type == "sec" || type == "pub") {
            if (current) out.push_back(std::move(*current));
            current.emplace();
            // Indexes count from 0, so f[4] is the fifth field of gpg's colon format. Each access
            // checks the size first, so a short line leaves values empty.
            current->key_id = f.size() >= 5 ? f[4] : std::string();
            current->kind = type == "sec" ? "secret" : "public";
            if (f.size() >= 6) current->created = f[5];
            // An empty field means the key has no expiry date, and expires then stays unset rather
            // than holding an empty string.
            if (f.size() >= 7 && !f[6].empty()) current->expires = f[6];
        } else if ((type == "fpr" || type == "uid") && current) {
            std::string& slot = type == "fpr" ? current->fingerprint : current->uid;
            // The first value wins. Subkeys print "fpr" lines of their own after the primary
            // key's, and without this check the last one would replace its fingerprint.
            if (slot.empty()) slot = f.size() >= 10 ? f[9] : std::string();
        }
    }
    if (current) out.push_back(std::move(*current));
    return out;
}

std::vector<GpgKeyInfo> list_gpg_secret_keys() {
    // No gpg, or a gpg that exits with an error, counts as having no keys; only a failure to start
    // it after this probe throws.
    if (!tool_present("gpg", {"--version"})) return {};
    ToolRun run = run_tool("gpg", {"--list-secret-keys", "--with-colons", "--fixed-list-mode"}, std::nullopt, c_locale());
    if (!run.started) throw AppError::other(fmt::format("gpg --list-secret-keys failed: {}", os_error_text(run.start_errno)));
    if (run.exit_code != 0) return {};
    return parse_gpg_colon_listing(run.out);
}

// Writes to the repository's own configuration, git's default for writes. The key goes first, so
// if that write fails, commit.gpgsign keeps its earlier value.
void set_signing_key(const std::string& repo, const std::string& key_id, bool sign_commits) {
    ToolRun run = run_tool("git", {"config", "user.signingkey", key_id}, repo);
    if (!run.started) throw AppError::other(fmt::format("git config failed: {}", os_error_text(run.start_errno)));
    if (run.exit_code != 0) throw AppError::other(fmt::format("git config user.signingkey failed: {}", run.err));
    config_write(repo, {"config", "commit.gpgsign", sign_commits ? "true" : "false"}, "commit.gpgsign");
}

void set_signing_enforced(const std::string& repo, bool on) {
    const std::string value = on ? "true" : "false";
    config_write(repo, {"config", "commit.gpgsign", value}, "commit.gpgsign");
    config_write(repo, {"config", "tag.gpgsign", value}, "tag.gpgsign");
}

bool gpgsign_value_on(const std::optional<std::string>& value) {
    if (!value) return false;
    return *value == "true" || *value == "1" || utf8::to_lower(*value) == "yes";
}

SigningState signing_state(const std::string& repo) {
    SigningState s;
    s.gpgsign_enabled = gpgsign_value_on(read_git_config(repo, "commit.gpgsign"));
    s.signing_key = read_git_config(repo, "user.signingkey");
    s.format = read_git_config(repo, "gpg.format");
    // One verdict letter a commit: G good, U good of unknown validity, N none; the others (bad,
    // expired, revoked, not checkable) count as neither.
    ToolRun run = run_tool("git", {"log", "-n", "5", "--format=%G?"}, repo, c_locale());
    // If the log cannot be read, as in a repository without commits, the settings gathered above
    // are still returned.
    if (!run.ok()) return s;
    std::string_view text = run.out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view verdict = utf8::trim_white_space(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // The two counts can add up to less than the commits listed: G, U, N, B, N gives two
        // signed and two unsigned.
        if (verdict == "G" || verdict == "U") ++s.recent_signed;
        else if (verdict == "N") ++s.recent_unsigned;
    }
    return s;
}

}  // namespace qm::security

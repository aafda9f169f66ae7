#include "features/security/secrets/secret_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/repo_reads.hpp"
#include "git/runner.hpp"
#include "core/platform/files.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/process.hpp"
#include "features/security/audit.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/walk.hpp"

namespace qm::security {
namespace fs = std::filesystem;
namespace {

struct RuleText {
    std::string_view name;
    std::string_view pattern;
    std::string_view severity;
};

// Word boundaries are Unicode-aware (PCRE2_UCP): letters and digits of any script count.
constexpr std::array<RuleText, 12> kRules = {{
    {"aws_access_key", R"(\b(?:AKIA|ASIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|ASCA)[A-Z0-9]{16}\b)", "high"},
    {"github_pat", R"(\b(?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36}\b)", "high"},
    {"github_fine_grained", R"(\bgithub_pat_[A-Za-z0-9_]{82}\b)", "high"},
    {"slack_token", R"(\bxox[abprs]-[A-Za-z0-9-]{10,}\b)", "medium"},
    {"gitlab_pat", R"(\bglpat-[A-Za-z0-9_-]{20,}\b)", "high"},
    {"anthropic_key", R"(\bsk-ant-[A-Za-z0-9_-]{32,}\b)", "high"},
    {"openai_key", R"(\bsk-[A-Za-z0-9_-]{32,}\b)", "high"},
    {"stripe_key", R"(\b(?:sk_live|sk_test|rk_live|rk_test|pk_live)_[A-Za-z0-9]{20,}\b)", "high"},
    {"google_key", R"(\bAIza[A-Za-z0-9_-]{35}\b)", "medium"},
    {"private_key_block", R"(-----BEGIN (?:(?:RSA|EC|DSA|OPENSSH|PGP|ENCRYPTED) )?PRIVATE KEY-----)", "high"},
    {"bearer", R"((?i)bearer\s+[A-Za-z0-9_\-.=]{20,})", "medium"},
    {"jwt", R"(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)", "medium"},
}};

// Compiled once by the first caller, then shared read-only; never freed, so late callers during
// exit stay safe.
const std::vector<regex::Regex>& compiled_rules() {
    static const auto* codes = [] {
        auto* out = new std::vector<regex::Regex>();
        out->reserve(kRules.size());
        for (const RuleText& rule : kRules) {
            // Only text already found to be UTF-8 is scanned.
            auto re = regex::Regex::compile(rule.pattern, {.subjects_are_valid_utf8 = true});
            if (!re)
                panic::panic(fmt::format("secret rule {} does not compile: {}", rule.name, re.error().message));
            out->push_back(std::move(*re));
        }
        return out;
    }();
    return *codes;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first and last four bytes around "...", each widened to whole characters.
std::string snippet_of(std::string_view match) {
    if (match.size() <= 8) return "[REDACTED]";
    std::size_t head = 4;
    while (head < match.size() && is_continuation(match[head])) ++head;
    std::size_t tail = match.size() - 4;
    while (tail > 0 && is_continuation(match[tail])) --tail;
    return fmt::format("{}...{}", match.substr(0, head), match.substr(tail));
}

// Line and column (both from 1, the column in characters) of byte offset `at`.
std::pair<std::uint32_t, std::uint32_t> position_of(std::string_view text, std::size_t at) {
    std::uint32_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::uint32_t column = 1;
    for (std::size_t i = line_start; i < at; ++i)
        if (!is_continuation(text[i])) ++column;
    return {line, column};
}

void scan_valid_text(std::string_view file, std::string_view text, std::vector<SecretFinding>& out) {
    const auto& codes = compiled_rules();
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        // An engine error ends this rule's search (the fixed rules cannot hit the engine's limits).
        (void)codes[r].for_each_match(text, [&](const regex::Match& m) {
            auto [line, column] = position_of(text, m.begin);
            out.push_back(SecretFinding{std::string(file), line, column, std::string(kRules[r].name),
                                        snippet_of(text.substr(m.begin, m.end - m.begin)),
                                        std::string(kRules[r].severity)});
        });
    }
}

// ---- what a push sends -------------------------------------------------------------------------

[[noreturn]] void cannot_run(std::string_view why) {
    throw AppError::other(fmt::format("the secret scan could not run: {}", why));
}

// The first line git wrote on standard error, for a refusal text.
std::string first_line(std::string_view err) {
    std::string_view line = utf8::trim_white_space(err.substr(0, err.find('\n')));
    return line.empty() ? std::string("git gave no reason") : utf8::lossy(line);
}

// Runs a local git plumbing command in the repository, its output kept byte for byte. The
// user's configuration can add nothing to what these commands read.
std::string plumbing(const std::string& repo, std::vector<std::string> args, std::string input) {
    git::refuse_waiting_run(repo, args, {.input = input});
    process::Command cmd;
    cmd.program = "git";
    cmd.args = std::move(args);
    cmd.env = git::git_child_env();
    cmd.cwd = repo;
    cmd.input = std::move(input);
    cmd.stop_on_input_error = true;
    auto run = process::run(cmd);
    if (!run) cannot_run(fmt::format("git could not be started: {}", os_error_text(run.error().code)));
    if (!run->success()) cannot_run(fmt::format("git {} failed: {}", cmd.args.front(), first_line(run->err)));
    return std::move(run->out);
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty()) out.push_back(line);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
    return out;
}

std::string joined_lines(const std::vector<std::string>& items, std::string_view prefix = {}) {
    std::string out;
    for (const auto& item : items) {
        out += prefix;
        out += item;
        out += '\n';
    }
    return out;
}

// One object as `git cat-file --batch-check` describes it.
struct ObjectInfo {
    std::string id;
    std::string type;  // empty: this repository does not have it
    std::uint64_t size = 0;
};

std::vector<ObjectInfo> describe(const std::string& repo, const std::vector<std::string>& ids) {
    std::vector<ObjectInfo> out;
    if (ids.empty()) return out;
    const std::string text = plumbing(repo, {"cat-file", "--batch-check=%(objectname) %(objecttype) %(objectsize)"},
                                      joined_lines(ids));
    for (std::string_view line : lines_of(text)) {
        ObjectInfo info;
        std::size_t a = line.find(' ');
        info.id = std::string(line.substr(0, a));
        if (a != std::string_view::npos) {
            std::string_view rest = line.substr(a + 1);
            std::size_t b = rest.find(' ');
            if (b != std::string_view::npos) {
                info.type = std::string(rest.substr(0, b));
                for (char c : rest.substr(b + 1))
                    if (c >= '0' && c <= '9') info.size = info.size * 10 + static_cast<std::uint64_t>(c - '0');
            }  // "<id> missing"
        }
        out.push_back(std::move(info));
    }
    return out;
}

// The push URLs of a destination: a configured remote's (`git remote get-url --push --all`, push
// URLs and rewrites as git push takes them), else the URL or path itself.
std::vector<std::string> push_urls(const std::string& repo, const std::string& destination) {
    auto reader = git::RepoReader::open_if_repository(repo);
    if (!reader || !reader->has_remote(destination)) return {destination};
    const std::string listed = plumbing(repo, {"remote", "get-url", "--push", "--all", "--", destination}, "");
    std::vector<std::string> urls;
    for (std::string_view line : lines_of(listed)) urls.emplace_back(line);
    if (urls.empty()) cannot_run(fmt::format("the remote {} has no URL", destination));
    return urls;
}

// The objects one URL advertises (peeled tags left out: the tag leads to them).
std::vector<std::string> advertised(const std::string& repo, const std::string& url) {
    git::GitOutput run;
    try {
        run = git::run_git(repo, {"ls-remote", "--", url});
    } catch (const AppError& e) {
        cannot_run(e.text());
    }
    if (run.exit_code != 0) cannot_run(fmt::format("the remote could not be asked what it holds: {}", first_line(run.stderr)));
    std::vector<std::string> ids;
    for (std::string_view line : lines_of(run.stdout)) {
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || line.ends_with("^{}")) continue;
        ids.emplace_back(line.substr(0, tab));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Reads the objects' raw content with `git cat-file --batch`, a bounded amount at a time, and
// hands each to `use`.
constexpr std::uint64_t kBatchBytes = 32ull * 1024 * 1024;

template <class Use>
void read_objects(const std::string& repo, const std::vector<ObjectInfo>& objects, Use use) {
    std::size_t next = 0;
    while (next < objects.size()) {
        std::vector<std::string> ids;
        std::uint64_t bytes = 0;
        std::size_t first = next;
        while (next < objects.size() && (ids.empty() || bytes + objects[next].size <= kBatchBytes)) {
            bytes += objects[next].size;
            ids.push_back(objects[next++].id);
        }
        const std::string out = plumbing(repo, {"cat-file", "--batch=%(objectname) %(objecttype) %(objectsize)"},
                                         joined_lines(ids));
        std::size_t at = 0;
        for (std::size_t i = first; i < next; ++i) {
            std::size_t nl = out.find('\n', at);
            if (nl == std::string::npos) cannot_run("git cat-file ended early");
            at = nl + 1;
            const std::uint64_t size = objects[i].size;
            if (out.size() < at + size) cannot_run("git cat-file ended early");
            use(i, std::string_view(out).substr(at, size));
            at += size + 1;  // the line feed after the content
        }
    }
}

}  // namespace

OutgoingRange default_outgoing_range(const std::string& repo, const std::optional<std::string>& branch) {
    OutgoingRange range{"HEAD", "origin"};
    if (auto reader = git::RepoReader::open_if_repository(repo)) {
        std::optional<std::string> name = branch ? branch : reader->head_shorthand();
        if (branch && reader->reference_exists("refs/heads/" + *branch)) range.local = "refs/heads/" + *branch;
        if (name && *name != "HEAD") {
            if (auto r = reader->config_string("branch." + *name + ".pushRemote")) range.destination = *r;
            else if (auto p = reader->config_string("remote.pushDefault")) range.destination = *p;
            else if (auto b = reader->config_string("branch." + *name + ".remote")) range.destination = *b;
        }
    }
    return range;
}

OutgoingScan::OutgoingScan(std::string repo) : repo_(std::move(repo)) {}

const std::vector<std::string>& OutgoingScan::held_by(const std::string& destination) {
    for (const auto& [name, ids] : held_)
        if (name == destination) return ids;
    // With several push URLs every one gets the push: only what all of them hold is not sent.
    std::vector<std::string> common;
    bool first = true;
    for (const std::string& url : push_urls(repo_, destination)) {
        std::vector<std::string> ids = advertised(repo_, url);
        if (first) {
            common = std::move(ids);
            first = false;
        } else {
            std::vector<std::string> both;
            std::set_intersection(common.begin(), common.end(), ids.begin(), ids.end(), std::back_inserter(both));
            common = std::move(both);
        }
    }
    // Only objects this repository has can stand for what the destination holds.
    std::vector<std::string> present;
    for (ObjectInfo& info : describe(repo_, common))
        if (!info.type.empty()) present.push_back(std::move(info.id));
    held_.emplace_back(destination, std::move(present));
    return held_.back().second;
}

const std::vector<SecretFinding>& OutgoingScan::findings(const OutgoingRange& range) {
    for (const auto& [seen, found] : scanned_)
        if (seen == range) return found;
    std::vector<SecretFinding> found;
    if (!range.local.empty()) {
        if (range.local.starts_with('-') || range.local.starts_with('^'))
            cannot_run(fmt::format("{} is no revision", range.local));
        const std::vector<std::string>& held = held_by(range.destination);
        // Every commit, tag and blob the destination lacks (trees hold only names and ids). A
        // blob, tag or commit line may carry a path or a tag name after the id.
        const std::string listed = plumbing(repo_, {"rev-list", "--objects", "--filter=object:type=blob", "--stdin"},
                                            range.local + "\n" + joined_lines(held, "^"));
        std::vector<std::string> ids;
        std::vector<std::string> names;
        for (std::string_view line : lines_of(listed)) {
            std::size_t space = line.find(' ');
            ids.emplace_back(line.substr(0, space));
            names.push_back(space == std::string_view::npos ? std::string() : utf8::lossy(line.substr(space + 1)));
        }
        std::vector<ObjectInfo> objects = describe(repo_, ids);
        if (objects.size() != ids.size()) cannot_run("git cat-file ended early");
        std::vector<std::string> labels;
        std::vector<ObjectInfo> read;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const ObjectInfo& o = objects[i];
            if (o.type == "blob") labels.push_back(names[i]);
            else if (o.type == "commit") labels.push_back(fmt::format("(commit {})", o.id));
            else if (o.type == "tag") labels.push_back(fmt::format("(tag {})", names[i]));
            else continue;  // a tree named by the push itself
            read.push_back(o);
        }
        read_objects(repo_, read, [&](std::size_t i, std::string_view content) {
            for (auto& f : scan_text_for_secrets(labels[i], content)) found.push_back(std::move(f));
        });
    }
    // What this range brought is read once: a later range of the same push to the same
    // destination leaves it out, as git sends every object once.
    if (!range.local.empty())
        for (auto& [name, ids] : held_)
            if (name == range.destination) ids.push_back(range.local);
    scanned_.emplace_back(range, std::move(found));
    return scanned_.back().second;
}

namespace {

// ---- folder scan ------------------------------------------------------------------------------

constexpr std::array<std::string_view, 14> kSkippedNames = {
    ".git",   "dist",   "venv",   "build",  ".next",       ".nuxt",       ".venv",
    "vendor", "target", ".cache", ".turbo", "__pycache__", ".pnpm-store", "node_modules",
};

constexpr std::array<std::string_view, 43> kBinaryExtensions = {
    "png", "jpg",  "jpeg", "gif", "webp", "ico", "bmp",   "tiff", "svg",  "pdf", "zip",    "tar", "gz",   "bz2", "7z",
    "rar", "mp3",  "mp4",  "wav", "flac", "ogg", "webm",  "mov",  "avi",  "ttf", "otf",    "woff", "woff2", "eot",
    "exe", "dll",  "so",   "dylib", "lib", "a",  "o",     "wasm", "class", "jar", "psd",   "ai",  "indd", "sketch",
};

constexpr std::uintmax_t kMaxScannedFileBytes = 2 * 1024 * 1024;

bool binary_extension(const fs::path& p) {
    std::string name = p.filename().string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    if (!utf8::is_valid(ext)) return false;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return std::find(kBinaryExtensions.begin(), kBinaryExtensions.end(), ext) != kBinaryExtensions.end();
}

// One regular file of the walk: opened relative to its folder, its size taken from the open file
// (so no path is looked up twice), read when small enough and not of a binary kind.
void scan_file(const walk::Entry& entry, SecretScanSummary& summary) {
    struct stat st {};
    files::UniqueFd fd(walk::open_for_reading(entry, &st));
    if (!fd.valid()) {
        ++summary.files_skipped;
        return;
    }
    const fs::path file(entry.path);
    std::vector<SecretFinding> found;
    std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
    if (size <= kMaxScannedFileBytes && !binary_extension(file)) {
        std::string text(size, '\0');
        std::size_t got = 0;
        bool failed = false;
        // A file that grew since it was measured is read to its end all the same.
        for (;;) {
            if (got == text.size()) text.resize(text.size() + 64 * 1024);
            const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        if (!failed) size = got;
        if (!failed && utf8::is_valid(text)) found = scan_text_for_secrets(utf8::lossy(entry.path), text);
    }
    if (size == 0 && found.empty()) {
        ++summary.files_skipped;
        return;
    }
    ++summary.files_scanned;
    summary.bytes_scanned += size;
    for (auto& f : found) summary.findings.push_back(std::move(f));
}

}  // namespace

const std::vector<std::string_view>& secret_rule_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& r : kRules) out.push_back(r.name);
        return out;
    }();
    return names;
}

std::string_view secret_severity(std::string_view rule) {
    for (const auto& r : kRules)
        if (r.name == rule) return r.severity;
    return "low";
}

std::vector<SecretFinding> scan_text_for_secrets(std::string_view file, std::string_view text) {
    std::vector<SecretFinding> out;
    if (utf8::is_valid(text)) {
        scan_valid_text(file, text, out);
    } else {
        std::string clean = utf8::lossy(text);
        scan_valid_text(file, clean, out);
    }
    return out;
}

std::vector<SecretFinding> scan_diff_for_secrets(const std::string& repo, const OutgoingRange& range) {
    OutgoingScan scan(repo);
    return scan.findings(range);
}

SecretScanSummary scan_repo_files_for_secrets(const std::string& root, std::uint32_t max_files) {
    auto started = std::chrono::steady_clock::now();
    SecretScanSummary summary;
    fs::path base(root);
    std::error_code ec;
    fs::file_status root_status = fs::symlink_status(base, ec);
    if (ec || root_status.type() == fs::file_type::not_found)
        throw AppError::invalid(fmt::format("path '{}' does not exist", root));
    const std::uint32_t limit = max_files == 0 ? 10'000 : max_files;

    auto finish = [&] {
        summary.elapsed_ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
        return summary;
    };

    walk::FileWalk options;
    options.skipped_names = kSkippedNames;
    summary.truncated = walk::walk_regular_files(root, options, [&](const walk::Entry& entry) {
        scan_file(entry, summary);
        return summary.files_scanned >= limit ? walk::FileStep::stop : walk::FileStep::go_on;
    });
    return finish();
}

SecretScanSummary scan_repo_and_audit(const std::string& root, std::uint32_t max_files) {
    SecretScanSummary summary = scan_repo_files_for_secrets(root, max_files);
    record_security_audit("secrets", root, "scan_repo", summary.findings.empty() ? "clean" : "findings",
                          nlohmann::json{{"findings", summary.findings.size()}, {"files_scanned", summary.files_scanned}});
    return summary;
}

}  // namespace qm::security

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
#include "git/runner.hpp"
#include "core/platform/files.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/process.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"
#include "features/security/scans/walk.hpp"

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

// ---- patches ----------------------------------------------------------------------------------

// A path as Git prints it after "+++ ": "/dev/null", "b/<path>", or the same in C quotes.
std::optional<std::string> patch_path(std::string_view text) {
    std::string path;
    if (!text.empty() && text.front() == '"') {
        for (std::size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
            char c = text[i];
            if (c != '\\' || i + 1 >= text.size()) {
                path += c;
                continue;
            }
            char e = text[++i];
            switch (e) {
                case 'n': path += '\n'; break;
                case 't': path += '\t'; break;
                case 'a': path += '\a'; break;
                case 'b': path += '\b'; break;
                case 'f': path += '\f'; break;
                case 'r': path += '\r'; break;
                case 'v': path += '\v'; break;
                default:
                    if (e >= '0' && e <= '7' && i + 2 < text.size()) {
                        int v = (e - '0') * 64 + (text[i + 1] - '0') * 8 + (text[i + 2] - '0');
                        path += static_cast<char>(v);
                        i += 2;
                    } else {
                        path += e;
                    }
            }
        }
    } else {
        // A name with blanks may carry a tab before Git's trailing details.
        path = std::string(text.substr(0, text.find('\t')));
    }
    if (path == "/dev/null") return std::nullopt;
    if (path.rfind("b/", 0) == 0) path.erase(0, 2);
    return utf8::lossy(path);
}

// "@@ -a[,b] +c[,d] @@": the new side's first line and the two line counts.
struct HunkHeader {
    std::uint32_t new_start = 0;
    std::uint32_t old_count = 1;
    std::uint32_t new_count = 1;
};

std::optional<HunkHeader> parse_hunk_header(std::string_view line) {
    if (line.rfind("@@ -", 0) != 0) return std::nullopt;
    auto number = [](std::string_view& s) -> std::optional<std::uint32_t> {
        std::uint64_t v = 0;
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9' && v < 0xFFFFFFFFull) v = v * 10 + (s[n++] - '0');
        if (n == 0) return std::nullopt;
        s.remove_prefix(n);
        return static_cast<std::uint32_t>(v);
    };
    std::string_view s = line.substr(4);
    HunkHeader h;
    if (!number(s)) return std::nullopt;
    if (!s.empty() && s.front() == ',') {
        s.remove_prefix(1);
        auto c = number(s);
        if (!c) return std::nullopt;
        h.old_count = *c;
    }
    if (s.rfind(" +", 0) != 0) return std::nullopt;
    s.remove_prefix(2);
    auto start = number(s);
    if (!start) return std::nullopt;
    h.new_start = *start;
    if (!s.empty() && s.front() == ',') {
        s.remove_prefix(1);
        auto c = number(s);
        if (!c) return std::nullopt;
        h.new_count = *c;
    }
    return h;
}

class AddedLineScanner {
public:
    explicit AddedLineScanner(std::vector<SecretFinding>& out) : out_(out) {}

    void feed(std::string_view line) {
        if (in_hunk_) {
            hunk_line(line);
            return;
        }
        if (line.rfind("diff --git ", 0) == 0) {
            path_.reset();
        } else if (line.rfind("+++ ", 0) == 0) {
            path_ = patch_path(line.substr(4));
        } else if (auto h = parse_hunk_header(line)) {
            new_line_ = h->new_start;
            old_left_ = h->old_count;
            new_left_ = h->new_count;
            in_hunk_ = path_.has_value() && (old_left_ > 0 || new_left_ > 0);
        }
    }

    void finish() { flush(); }

private:
    void hunk_line(std::string_view line) {
        char kind = line.empty() ? ' ' : line.front();
        if (kind == '+' && new_left_ > 0) {
            if (run_.empty()) run_start_ = new_line_;
            else run_ += '\n';
            run_.append(line.substr(1));
            ++run_lines_;
            ++new_line_;
            --new_left_;
        } else if (kind == '-' && old_left_ > 0) {
            flush();
            --old_left_;
        } else if (kind == ' ' && old_left_ > 0 && new_left_ > 0) {
            flush();
            --old_left_;
            --new_left_;
            ++new_line_;
        } else if (kind == '\\') {
            // "\ No newline at end of file"
        } else {
            flush();
            in_hunk_ = false;
            feed(line);
            return;
        }
        if (old_left_ == 0 && new_left_ == 0) {
            flush();
            in_hunk_ = false;
        }
    }

    void flush() {
        if (run_lines_ == 0) return;
        std::vector<SecretFinding> found = scan_text_for_secrets(*path_, run_);
        for (auto& f : found) {
            f.line = run_start_ + f.line - 1;
            out_.push_back(std::move(f));
        }
        run_.clear();
        run_lines_ = 0;
    }

    std::vector<SecretFinding>& out_;
    std::optional<std::string> path_;
    bool in_hunk_ = false;
    std::uint32_t new_line_ = 0;
    std::uint32_t old_left_ = 0;
    std::uint32_t new_left_ = 0;
    std::string run_;
    std::uint32_t run_start_ = 0;
    std::uint32_t run_lines_ = 0;
};

// Runs `git log -p` with options that keep the user's configuration from changing what is read
// (colour, text conversion, external diff programs, signature checks, prefixes, relative paths).
std::expected<process::Output, process::Error> git_log_patch(const std::string& repo,
                                                             const std::vector<std::string>& revisions) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"log",         "-p",           "--no-color",        "--no-ext-diff",    "--no-textconv",
                "--no-show-signature", "--no-relative", "--src-prefix=a/", "--dst-prefix=b/", "--format="};
    cmd.args.insert(cmd.args.end(), revisions.begin(), revisions.end());
    cmd.env = git::git_child_env();
    cmd.cwd = repo;
    return process::run(cmd);
}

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
void scan_file(const WalkedFile& file, SecretScanSummary& summary) {
    files::UniqueFd fd(::openat(file.folder, file.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        ++summary.files_skipped;
        return;
    }
    std::vector<SecretFinding> found;
    std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
    if (size <= kMaxScannedFileBytes && !binary_extension(file.path)) {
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
        if (!failed && utf8::is_valid(text)) found = scan_text_for_secrets(utf8::lossy(file.path.string()), text);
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

std::vector<SecretFinding> scan_added_lines(std::string_view patch) {
    std::vector<SecretFinding> out;
    AddedLineScanner scanner(out);
    while (!patch.empty()) {
        std::size_t nl = patch.find('\n');
        scanner.feed(patch.substr(0, nl));
        patch = nl == std::string_view::npos ? std::string_view() : patch.substr(nl + 1);
    }
    scanner.finish();
    return out;
}

std::vector<SecretFinding> scan_diff_for_secrets(const std::string& repo, const OutgoingRange& range) {
    if (range.upstream) {
        auto run = git_log_patch(repo, {"--end-of-options", fmt::format("{}..{}", *range.upstream, range.local)});
        if (!run) throw AppError::other(fmt::format("git log failed: {}", os_error_text(run.error().code)));
        if (run->success()) return scan_added_lines(utf8::lossy(run->out));
    }
    // A branch the remote does not have yet: everything no remote-tracking branch holds.
    auto run = git_log_patch(repo, {"--not", "--remotes", "--not", "--end-of-options", range.local});
    if (!run) throw AppError::other(fmt::format("git log failed: {}", os_error_text(run.error().code)));
    if (!run->success()) return {};
    return scan_added_lines(utf8::lossy(run->out));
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

    WalkOptions options;
    options.skipped_names = kSkippedNames;
    summary.truncated = walk_regular_files_at(base, options, [&](const WalkedFile& file) {
        scan_file(file, summary);
        return summary.files_scanned >= limit ? WalkStep::stop : WalkStep::go_on;
    });
    return finish();
}

}  // namespace qm::security

#pragma once
// Secret scanning: twelve fixed rules for credentials, run over a text, over the lines that a
// push adds, or over the text files of a folder. A finding never holds the whole secret, only a
// shortened snippet of it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::security {

struct SecretFinding {
    std::string file;        // the label the caller gave: a path, or a description of the text
    std::uint32_t line = 0;  // from 1
    std::uint32_t column = 0;  // from 1, in characters since the line's start
    std::string pattern;     // the rule's name
    std::string snippet;     // the first and last four bytes of the match, or "[REDACTED]"
    std::string severity;    // "high", "medium" or "low"

    bool operator==(const SecretFinding&) const = default;
};

constexpr auto record_fields(const SecretFinding*) {
    using namespace records;
    return record<SecretFinding>("SecretFinding",
                                 req("file", &SecretFinding::file),
                                 req("line", &SecretFinding::line),
                                 req("column", &SecretFinding::column),
                                 req("pattern", &SecretFinding::pattern),
                                 req("snippet", &SecretFinding::snippet),
                                 req("severity", &SecretFinding::severity));
}

// The rule names, in the order their findings are reported.
const std::vector<std::string_view>& secret_rule_names();

// "high", "medium" or "low" by rule name ("low" for a name that is no rule).
std::string_view secret_severity(std::string_view rule);

// Every match of every rule, rule by rule in rule order and by position within a rule; matches
// of several rules at one place are all reported. Text that is not UTF-8 is scanned with its
// invalid bytes replaced by U+FFFD. Never fails.
std::vector<SecretFinding> scan_text_for_secrets(std::string_view file, std::string_view text);

// The findings in the lines a patch adds (`git log -p` or `git diff` output): each run of added
// lines of one file is scanned, and findings carry that file's path and their line in the new
// version of it. Removed and context lines are not read, so a change that deletes a secret
// finds nothing.
std::vector<SecretFinding> scan_added_lines(std::string_view patch);

// What a push sends: the commits reachable from `local` that the remote does not have yet.
struct OutgoingRange {
    std::string local;  // the revision pushed: "refs/heads/<name>", "HEAD", an id
    // What the remote already holds of the destination ("refs/remotes/<remote>/<name>"). When it
    // is missing or does not resolve, every commit of `local` that no remote-tracking branch
    // holds counts as outgoing.
    std::optional<std::string> upstream;

    bool operator==(const OutgoingRange&) const = default;
};

// The findings in the lines added by the outgoing commits of `range`, read with `git log -p`
// in the repository. The user's Git configuration can neither colour, convert nor hand the
// diff to another program. A range Git cannot read gives no findings. Throws AppError Other
// "git log failed: {}" when Git cannot be started.
std::vector<SecretFinding> scan_diff_for_secrets(const std::string& repo, const OutgoingRange& range);

struct SecretScanSummary {
    std::vector<SecretFinding> findings;
    std::uint32_t files_scanned = 0;
    std::uint32_t files_skipped = 0;
    std::uint64_t bytes_scanned = 0;
    std::uint64_t elapsed_ms = 0;
    bool truncated = false;
};

constexpr auto record_fields(const SecretScanSummary*) {
    using namespace records;
    return record<SecretScanSummary>("SecretScanSummary",
                                     req("findings", &SecretScanSummary::findings),
                                     req("files_scanned", &SecretScanSummary::files_scanned),
                                     req("files_skipped", &SecretScanSummary::files_skipped),
                                     req("bytes_scanned", &SecretScanSummary::bytes_scanned),
                                     req("elapsed_ms", &SecretScanSummary::elapsed_ms),
                                     req("truncated", &SecretScanSummary::truncated));
}

// Walks `root` (depth first, symbolic links not followed, build and dependency folders such as
// ".git" and "node_modules" not entered) and scans its text files of at most 2 MiB whose
// extension is not a known binary one. Stops once `max_files` files (0: 10,000) were counted as
// scanned. Throws AppError Invalid "path '{}' does not exist" when `root` cannot be reached.
SecretScanSummary scan_repo_files_for_secrets(const std::string& root, std::uint32_t max_files);

}  // namespace qm::security

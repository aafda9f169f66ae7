#pragma once
// Secret scanning: twelve fixed rules for credentials, run over a text, over the lines that a
// push adds, or over the text files of a folder. A finding never holds the whole secret, only a
// shortened snippet of it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// What a push sends: every object reachable from `local` that its destination does not hold
// yet. Git sends exactly these (commits, the trees and blobs of every commit, merges included,
// annotated tags), whatever the user's diff settings or attributes say about them.
struct OutgoingRange {
    std::string local;  // what is pushed: an object id or a revision; empty: nothing (a deletion)
    // The destination as `git push` names it: a configured remote or a URL. What it holds is asked
    // of it (its advertised refs), at each of its push URLs; objects of this repository reachable
    // from what every one of them holds are not sent.
    std::string destination = "origin";

    bool operator==(const OutgoingRange&) const = default;
};

// What a push of `branch` sends when nothing more is known: the local branch (or HEAD) to the
// remote it pushes to ("origin" unless the branch names another); with no branch, HEAD to the
// remote of its branch.
OutgoingRange default_outgoing_range(const std::string& repo, const std::optional<std::string>& branch);

// Scans what pushes send. One scan serves one push: each destination is asked once what it
// holds, each range is scanned once, however many rules want its findings, and an object that an
// earlier range to the same destination brought is not read again for a later one.
//
// Every object sent is read as it is stored (no filters, text conversion or attributes: a file
// git calls binary is read as text too) and scanned whole with scan_text_for_secrets. Findings
// of a file carry its path and their line in it; those of a commit's or tag's own text carry
// "(commit ID)" or "(tag NAME)". A scan that cannot run never counts as clean: it throws AppError
// Other "the secret scan could not run: {}" with the reason (git cannot be started, the
// destination cannot be asked, a revision git cannot read, a configuration git refuses).
class OutgoingScan {
public:
    explicit OutgoingScan(std::string repo);
    const std::vector<SecretFinding>& findings(const OutgoingRange& range);

private:
    const std::vector<std::string>& held_by(const std::string& destination);

    std::string repo_;
    std::vector<std::pair<std::string, std::vector<std::string>>> held_;
    std::vector<std::pair<OutgoingRange, std::vector<SecretFinding>>> scanned_;
};

// OutgoingScan(repo).findings(range): for a single range.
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

// The scan the window's Security view and the bridge run: scan_repo_files_for_secrets, then one
// entry in the security audit trail ("secrets", "scan_repo", "findings" or "clean", the counts),
// whose failure is ignored. A failed scan leaves no entry. Blocking.
SecretScanSummary scan_repo_and_audit(const std::string& root, std::uint32_t max_files);

}  // namespace qm::security

#pragma once
// What broke: the user pastes the output of a failed build, test run or CI job, and the program
// names the files the output mentions, the recent commits that look related (with a reason each)
// and a few git commands to investigate. The local pass needs no provider; the AI pass adds a
// model's walkthrough of the failure against the latest commits. Suggested commands are text for
// the user to read and run: the program never runs them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/answers/cited_answer_records.hpp"
#include "git/model/commit.hpp"

namespace qm::ai {

struct SuspectCommit {
    std::string short_oid;
    std::string summary;
    std::string author;
    std::int64_t timestamp = 0;
    std::string reason;  // one or more reasons joined with "; "

    bool operator==(const SuspectCommit&) const = default;
};

constexpr auto record_fields(const SuspectCommit*) {
    using namespace records;
    using R = SuspectCommit;
    return record<R>("SuspectCommit", req("short_oid", &R::short_oid), req("summary", &R::summary),
                     req("author", &R::author), req("timestamp", &R::timestamp), req("reason", &R::reason));
}

struct WhatBrokeReport {
    std::string repo;  // as received
    std::string headline;
    std::string explanation;
    std::vector<CodeCitation> likely_files;
    std::vector<SuspectCommit> suspect_commits;  // newest first
    std::vector<std::string> suggested_commands;
    std::optional<std::string> used_provider;  // none for the local pass
    std::int64_t generated_at = 0;

    bool operator==(const WhatBrokeReport&) const = default;
};

constexpr auto record_fields(const WhatBrokeReport*) {
    using namespace records;
    using R = WhatBrokeReport;
    return record<R>("WhatBrokeReport", req("repo", &R::repo), req("headline", &R::headline),
                     req("explanation", &R::explanation), req("likely_files", &R::likely_files),
                     req("suspect_commits", &R::suspect_commits), req("suggested_commands", &R::suggested_commands),
                     opt("used_provider", &R::used_provider), req("generated_at", &R::generated_at));
}

inline constexpr std::size_t kWhatBrokeMaxFiles = 20;
inline constexpr std::uint32_t kWhatBrokeCommitWindow = 12;

// The preview of one line of a file named relative to the repository (an absolute path counts
// only when it lies inside the repository): trimmed, cut to 200 characters plus "...". Line 0
// counts as line 1. Empty when the path leaves the repository, is no regular file, is not UTF-8,
// or has fewer lines. Reads at most 512 KiB.
std::string read_line_preview(const std::string& repo, std::string_view file, std::uint32_t line);

// A line as a citation previews it: trimmed; over 200 characters, its first 200 and "...".
std::string clip_preview_line(std::string_view line);

// The file paths with a known source extension that a failure text names, each with the line
// written after it (1 when none or unreadable), in order of first appearance, repeated
// (file, line) pairs and bare numbers such as "3.rs" passed over, at most 20.
std::vector<CodeCitation> extract_failure_paths(std::string_view text, const std::string& repo);

// The commits that look related to the failure, in the order given, each with its reasons; the
// most recent commit alone when none does.
std::vector<SuspectCommit> rank_suspect_commits(const std::vector<git::CommitInfo>& commits,
                                                const std::vector<CodeCitation>& likely_files, std::string_view text);

// One to three commands: the first file's history, a bisect between the suspects (or a look at
// the only one), and the recent log.
std::vector<std::string> suggest_triage_commands(const std::vector<CodeCitation>& likely_files,
                                                 const std::vector<SuspectCommit>& suspects);

// What the local pass finds.
struct FailureCorrelation {
    std::vector<CodeCitation> likely_files;
    std::vector<SuspectCommit> suspects;
    std::vector<std::string> commands;
};

// The local pass over a trimmed failure text: the named files, the last 12 commits (none when the
// history cannot be read), the suspects and the commands. Never fails. Blocking.
FailureCorrelation what_broke_local_analysis(const std::string& repo, std::string_view failure_text);

std::string what_broke_local_headline(const FailureCorrelation& found);
std::string local_failure_explanation(std::string_view failure_text, const FailureCorrelation& found);

// The local report, no provider used. Throws AppError Invalid "failure text is empty".
WhatBrokeReport what_broke_local_report(const std::string& repo, std::string_view failure_text, std::int64_t now);

// The name the AI prompt gives the repository: the path's last component (a trailing "/" aside),
// "repo" when that is no plain UTF-8 name.
std::string what_broke_repo_name(std::string_view repo);

// The git commands of a model's answer: lines that, trimmed and stripped of leading "-", begin
// with "git "; at most six; the two fallback commands when there are none.
std::vector<std::string> what_broke_answer_commands(std::string_view answer);

// The AI pass: the failure text checked ("failure text is empty"), then the provider ("unknown
// provider"); the redacted text with the 5 latest commits goes to the model; the local pass runs
// on the text as pasted after the model has answered. Throws AppError. Blocking.
WhatBrokeReport what_broke_ai_report(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                     std::string_view failure_text, const std::string& provider,
                                     const std::optional<std::string>& model, std::int64_t now);

}  // namespace qm::ai

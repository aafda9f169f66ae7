#pragma once
// What the multi-repository search and smoke-script commands answer, and the lint and test run
// reports. Written only, keys in declaration order, every key always, an absent optional value as
// null.
#include <cstdint>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/build_test/run_report_records.hpp"

namespace qm::build_test {

// One matching line of a multi-repository search, with its context lines.
struct GrepHit {
    std::string repo;
    std::string path;
    std::uint32_t line = 0;
    std::string text;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

constexpr auto record_fields(const GrepHit*) {
    using namespace records;
    using R = GrepHit;
    return record<R>("GrepHit", req("repo", &R::repo), req("path", &R::path), req("line", &R::line),
                     req("text", &R::text), req("before", &R::before), req("after", &R::after));
}

// The result of `multi_repo_grep`.
struct GrepResult {
    std::string query;
    bool case_insensitive = false;
    bool regex_mode = false;
    std::vector<GrepHit> hits;
    bool truncated = false;
    std::uint32_t repos_scanned = 0;
    std::uint32_t files_scanned = 0;
};

constexpr auto record_fields(const GrepResult*) {
    using namespace records;
    using R = GrepResult;
    return record<R>("GrepResult", req("query", &R::query), req("case_insensitive", &R::case_insensitive),
                     req("regex_mode", &R::regex_mode), req("hits", &R::hits), req("truncated", &R::truncated),
                     req("repos_scanned", &R::repos_scanned), req("files_scanned", &R::files_scanned));
}

// The result of `multi_repo_grep_summary`: the search and its hit count per repository, as
// [repository, count] pairs, the most hits first and equal counts by path.
struct GrepSummary {
    GrepResult result;
    std::vector<std::pair<std::string, std::uint32_t>> hits_per_repo;
};

constexpr auto record_fields(const GrepSummary*) {
    using namespace records;
    using R = GrepSummary;
    return record<R>("GrepSummary", req("result", &R::result), req("hits_per_repo", &R::hits_per_repo));
}

// One smoke script found in a repository.
struct SmokeScript {
    std::string name;
    std::string path;
    std::string kind;
};

constexpr auto record_fields(const SmokeScript*) {
    using namespace records;
    using R = SmokeScript;
    return record<R>("SmokeScript", req("name", &R::name), req("path", &R::path), req("kind", &R::kind));
}

// One repository's entry of `multi_repo_smoke_list`.
struct RepoSmokeScripts {
    std::string repo;
    std::vector<SmokeScript> scripts;
};

constexpr auto record_fields(const RepoSmokeScripts*) {
    using namespace records;
    using R = RepoSmokeScripts;
    return record<R>("RepoSmokeScripts", req("repo", &R::repo), req("scripts", &R::scripts));
}

// The outcome of running one smoke script; `exit_code` is absent when the script did not exit
// normally.
struct SmokeRunResult {
    std::string script;
    std::optional<std::int32_t> exit_code;
    std::string stdout_tail;
    std::string stderr_tail;
    std::uint64_t duration_ms = 0;
    bool ok = false;
};

constexpr auto record_fields(const SmokeRunResult*) {
    using namespace records;
    using R = SmokeRunResult;
    return record<R>("SmokeRunResult", req("script", &R::script), opt("exit_code", &R::exit_code),
                     req("stdout_tail", &R::stdout_tail), req("stderr_tail", &R::stderr_tail),
                     req("duration_ms", &R::duration_ms), req("ok", &R::ok));
}

// One repository's entry of a multi-repository build, lint or smoke run: its result, or the
// display text of why there is none (exactly one of the two is present).
template <class R>
struct RepoRunEntry {
    std::string repo;
    bool ok = false;
    std::optional<R> result;
    std::optional<std::string> error;
};

template <class R>
constexpr auto record_fields(const RepoRunEntry<R>*) {
    using namespace records;
    using E = RepoRunEntry<R>;
    return record<E>("RepoRunEntry", req("repo", &E::repo), req("ok", &E::ok), opt("result", &E::result),
                     opt("error", &E::error));
}

// The result of `multi_repo_lint`: the entries and the findings added up over them.
struct LintRunSummary {
    std::vector<RepoRunEntry<LintRunResult>> entries;
    std::uint32_t total_errors = 0;
    std::uint32_t total_warnings = 0;
};

constexpr auto record_fields(const LintRunSummary*) {
    using namespace records;
    using R = LintRunSummary;
    return record<R>("LintRunSummary", req("entries", &R::entries), req("total_errors", &R::total_errors),
                     req("total_warnings", &R::total_warnings));
}

}  // namespace qm::build_test

#pragma once
// The answers of the toolbox's code tools: search hits, the code-intelligence files of a
// repository, codemod runs, refactor changes, test suggestions and snapshots, and a file's
// coverage. Keys are written in declaration order; an absent optional value as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct CodeSearchHit {
    std::string file;  // relative to the repository folder
    std::uint32_t line = 0;  // from 1
    std::string preview;     // the line trimmed, its first 200 characters

    bool operator==(const CodeSearchHit&) const = default;
};

constexpr auto record_fields(const CodeSearchHit*) {
    using namespace records;
    using R = CodeSearchHit;
    return record<R>("CodeSearchHit", req("file", &R::file), req("line", &R::line), req("preview", &R::preview));
}

struct CodeSymbolHit {
    std::string kind;  // the declaration keyword ("fn", "class", ...)
    std::string name;
    std::string file;
    std::uint32_t line = 0;
    std::string preview;  // the line trimmed, its first 160 characters

    bool operator==(const CodeSymbolHit&) const = default;
};

constexpr auto record_fields(const CodeSymbolHit*) {
    using namespace records;
    using R = CodeSymbolHit;
    return record<R>("CodeSymbolHit", req("kind", &R::kind), req("name", &R::name), req("file", &R::file),
                     req("line", &R::line), req("preview", &R::preview));
}

struct CodeIntelStatus {
    std::string repo;
    std::vector<std::string> lsif_files;
    std::vector<std::string> scip_files;
    std::optional<std::string> tantivy_index_path;
    bool treesitter_supported = true;

    bool operator==(const CodeIntelStatus&) const = default;
};

constexpr auto record_fields(const CodeIntelStatus*) {
    using namespace records;
    using R = CodeIntelStatus;
    return record<R>("CodeIntelStatus", req("repo", &R::repo), req("lsif_files", &R::lsif_files),
                     req("scip_files", &R::scip_files), opt("tantivy_index_path", &R::tantivy_index_path),
                     req("treesitter_supported", &R::treesitter_supported));
}

struct CodemodRunResult {
    std::string tool;
    std::string repo;
    std::vector<std::string> command;  // the tool, then its arguments as passed
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;  // none when a signal ended it

    bool operator==(const CodemodRunResult&) const = default;
};

constexpr auto record_fields(const CodemodRunResult*) {
    using namespace records;
    using R = CodemodRunResult;
    return record<R>("CodemodRunResult", req("tool", &R::tool), req("repo", &R::repo), req("command", &R::command),
                     req("stdout", &R::stdout_text), req("stderr", &R::stderr_text), opt("exit_code", &R::exit_code));
}

struct RefactorChange {
    std::string repo;  // the entry of the request's list, unchanged
    std::string file;  // relative to it
    std::uint32_t replacements = 0;
    std::optional<std::string> sample_before;  // none when the text only spans line ends
    std::optional<std::string> sample_after;

    bool operator==(const RefactorChange&) const = default;
};

constexpr auto record_fields(const RefactorChange*) {
    using namespace records;
    using R = RefactorChange;
    return record<R>("RefactorChange", req("repo", &R::repo), req("file", &R::file),
                     req("replacements", &R::replacements), opt("sample_before", &R::sample_before),
                     opt("sample_after", &R::sample_after));
}

struct TestImpactResult {
    std::vector<std::string> changed_files;
    std::vector<std::string> suggested_tests;
    std::string method = "naming-heuristic";

    bool operator==(const TestImpactResult&) const = default;
};

constexpr auto record_fields(const TestImpactResult*) {
    using namespace records;
    using R = TestImpactResult;
    return record<R>("TestImpactResult", req("changed_files", &R::changed_files),
                     req("suggested_tests", &R::suggested_tests), req("method", &R::method));
}

struct TestSnapshotFile {
    std::string path;
    std::string framework;  // "jest" or "vitest-or-insta"
    std::uint64_t size = 0;
    std::int64_t modified_ts = 0;  // milliseconds since the Unix epoch; 0 when unknown or earlier

    bool operator==(const TestSnapshotFile&) const = default;
};

constexpr auto record_fields(const TestSnapshotFile*) {
    using namespace records;
    using R = TestSnapshotFile;
    return record<R>("TestSnapshotFile", req("path", &R::path), req("framework", &R::framework), req("size", &R::size),
                     req("modified_ts", &R::modified_ts));
}

struct CoverageOverlay {
    std::string file;
    std::uint32_t total_lines = 0;
    std::uint32_t covered_lines = 0;
    std::vector<std::uint32_t> uncovered_lines;

    bool operator==(const CoverageOverlay&) const = default;
};

constexpr auto record_fields(const CoverageOverlay*) {
    using namespace records;
    using R = CoverageOverlay;
    return record<R>("CoverageOverlay", req("file", &R::file), req("total_lines", &R::total_lines),
                     req("covered_lines", &R::covered_lines), req("uncovered_lines", &R::uncovered_lines));
}

}  // namespace qm::toolbox

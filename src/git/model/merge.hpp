#pragma once
// The repository data model's records of an operation in progress: a conflicted path with its
// index stages and the kind of operation, and the commits of an interactive rebase plan. Written
// forms and value rules as in git/model/commit.hpp.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::git {

// The blob ids of one conflicted path's index stages; none for a missing stage.
struct ConflictStageOids {
    std::optional<std::string> base_oid;    // stage 1
    std::optional<std::string> ours_oid;    // stage 2
    std::optional<std::string> theirs_oid;  // stage 3

    bool operator==(const ConflictStageOids&) const = default;
};

constexpr auto record_fields(const ConflictStageOids*) {
    using namespace records;
    return record<ConflictStageOids>("ConflictStageOids",
                                     opt("base_oid", &ConflictStageOids::base_oid),
                                     opt("ours_oid", &ConflictStageOids::ours_oid),
                                     opt("theirs_oid", &ConflictStageOids::theirs_oid));
}

// The operation in progress, by the first that applies: MERGE_HEAD; REBASE_HEAD, rebase-merge or
// rebase-apply; CHERRY_PICK_HEAD; REVERT_HEAD; otherwise unknown.
enum class MergeKind { merge, rebase, cherry_pick, revert, unknown };

constexpr auto keyword_spellings(const MergeKind*) {
    return records::keyword<MergeKind>("MergeKind", {
                                                        {MergeKind::merge, "merge"},
                                                        {MergeKind::rebase, "rebase"},
                                                        {MergeKind::cherry_pick, "cherry-pick"},
                                                        {MergeKind::revert, "revert"},
                                                        {MergeKind::unknown, "unknown"},
                                                    });
}

struct ConflictFile {
    std::string path;
    ConflictStageOids stages;
    MergeKind merge_kind = MergeKind::unknown;

    bool operator==(const ConflictFile&) const = default;
};

constexpr auto record_fields(const ConflictFile*) {
    using namespace records;
    return record<ConflictFile>("ConflictFile",
                                req("path", &ConflictFile::path),
                                req("stages", &ConflictFile::stages),
                                req("merge_kind", &ConflictFile::merge_kind));
}

// One commit of an interactive rebase plan.
struct RebaseStep {
    std::string oid;
    std::string short_oid;
    std::string action;  // "pick" in a freshly built plan
    std::string summary;
    std::string body;  // the whole message, leading empty lines skipped; "" when not UTF-8

    bool operator==(const RebaseStep&) const = default;
};

constexpr auto record_fields(const RebaseStep*) {
    using namespace records;
    return record<RebaseStep>("RebaseStep",
                              req("oid", &RebaseStep::oid),
                              req("short_oid", &RebaseStep::short_oid),
                              req("action", &RebaseStep::action),
                              req("summary", &RebaseStep::summary),
                              req("body", &RebaseStep::body));
}

}  // namespace qm::git

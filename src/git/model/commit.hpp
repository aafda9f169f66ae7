#pragma once
// The commit record of the repository data model, which the other git/model/ headers build on.
//
// The repository data model is the plain records through which the program describes a
// repository, one header per area under git/model/: commit, status, refs (branches, tags,
// references, stashes), diff (a commit's changed files), history (blame, a file's history),
// submodule, lfs (large-file statistics), merge (conflicts, rebase plans). They are computed from
// the repository on every call and never stored, and include nothing of git/ outside this folder.
//
// Written forms (records::to_json / call::record_answer): one compact JSON object per record, its
// keys exactly the field names of its table in declaration order; every key is always written
// and an absent value is written as null; lists are arrays, also when empty. The bridge's value
// routes write the same records with {.sorted_keys = true}.
//
// Value rules every producer keeps:
// - Counts are unsigned 32-bit, sizes unsigned 64-bit, times signed 64-bit seconds since
//   1970-01-01 UTC (a commit's committer time where a commit is meant).
// - An "oid" is the 40-digit lower-case hexadecimal id; a short id its first 8 characters.
// - Names, e-mail addresses, summaries and messages marked "text from Git" are "" when the bytes
//   are not valid UTF-8 (git::text_or_empty in git/libgit2.hpp); the writer refuses invalid UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::git {

// One commit.
struct CommitInfo {
    std::string oid;
    std::string short_oid;
    std::string summary;       // the first paragraph of the message; text from Git
    std::string author_name;   // text from Git
    std::string author_email;  // text from Git
    std::int64_t timestamp = 0;  // committer time
    std::vector<std::string> parents;  // in parent order; empty for a root commit

    bool operator==(const CommitInfo&) const = default;
};

constexpr auto record_fields(const CommitInfo*) {
    using namespace records;
    return record<CommitInfo>("CommitInfo",
                              req("oid", &CommitInfo::oid),
                              req("short_oid", &CommitInfo::short_oid),
                              req("summary", &CommitInfo::summary),
                              req("author_name", &CommitInfo::author_name),
                              req("author_email", &CommitInfo::author_email),
                              req("timestamp", &CommitInfo::timestamp),
                              req("parents", &CommitInfo::parents));
}

}  // namespace qm::git

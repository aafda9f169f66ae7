#pragma once
// The repository data model's records of one file's past: the lines of a blamed file and the
// commits that touched a followed file. Written forms and value rules as in git/model/commit.hpp.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"
#include "git/model/commit.hpp"

namespace qm::git {

// One line of a blamed file; lines without a blame hunk are left out, the others keep their
// numbers.
struct BlameLine {
    std::uint32_t line_number = 0;  // from 1
    std::string commit_oid;
    std::string commit_short_oid;
    std::string author_name;   // text from Git
    std::string author_email;  // text from Git
    std::int64_t timestamp = 0;
    std::string summary;
    std::string content;

    bool operator==(const BlameLine&) const = default;
};

constexpr auto record_fields(const BlameLine*) {
    using namespace records;
    return record<BlameLine>("BlameLine",
                             req("line_number", &BlameLine::line_number),
                             req("commit_oid", &BlameLine::commit_oid),
                             req("commit_short_oid", &BlameLine::commit_short_oid),
                             req("author_name", &BlameLine::author_name),
                             req("author_email", &BlameLine::author_email),
                             req("timestamp", &BlameLine::timestamp),
                             req("summary", &BlameLine::summary),
                             req("content", &BlameLine::content));
}

// How a followed file changed in one commit; any other change counts as modified.
enum class ChangeKind { added, deleted, modified, renamed, copied };

constexpr auto keyword_spellings(const ChangeKind*) {
    return records::keyword<ChangeKind>("ChangeKind", {
                                                          {ChangeKind::added, "added"},
                                                          {ChangeKind::deleted, "deleted"},
                                                          {ChangeKind::modified, "modified"},
                                                          {ChangeKind::renamed, "renamed"},
                                                          {ChangeKind::copied, "copied"},
                                                      });
}

// One commit that touched a file.
struct FileHistoryEntry {
    CommitInfo commit;
    ChangeKind change_kind = ChangeKind::modified;
    std::optional<std::string> old_path;  // for renamed and copied

    bool operator==(const FileHistoryEntry&) const = default;
};

constexpr auto record_fields(const FileHistoryEntry*) {
    using namespace records;
    return record<FileHistoryEntry>("FileHistoryEntry",
                                    req("commit", &FileHistoryEntry::commit),
                                    req("change_kind", &FileHistoryEntry::change_kind),
                                    opt("old_path", &FileHistoryEntry::old_path));
}

}  // namespace qm::git

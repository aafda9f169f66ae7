#pragma once
// The HEAD reflog of a repository, newest entry first, as libgit2 reads it: where HEAD pointed
// before and after each change, and who changed it when, so that a lost commit can be found.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::git {

struct ReflogEntry {
    std::uint64_t index = 0;  // 0 for the newest entry
    std::string old_oid;
    std::string new_oid;
    std::string short_new_oid;  // the first 7 characters of new_oid
    std::string message;        // "" when there is none or it is not UTF-8
    std::string committer_name;   // "" when not UTF-8
    std::string committer_email;  // "" when not UTF-8
    std::int64_t timestamp = 0;   // committer time, Unix seconds (the zone is not carried)

    bool operator==(const ReflogEntry&) const = default;
};

constexpr auto record_fields(const ReflogEntry*) {
    using namespace records;
    using R = ReflogEntry;
    return record<R>("ReflogEntry", req("index", &R::index), req("old_oid", &R::old_oid),
                     req("new_oid", &R::new_oid), req("short_new_oid", &R::short_new_oid),
                     req("message", &R::message), req("committer_name", &R::committer_name),
                     req("committer_email", &R::committer_email), req("timestamp", &R::timestamp));
}

// The most entries one read gives, and what a limit of 0 gives.
inline constexpr std::uint64_t kReflogReadCap = 5000;
inline constexpr std::uint64_t kReflogDefaultLimit = 1000;

// The first min(cap, length) entries of the HEAD reflog of the repository exactly at `path`,
// newest first, the cap being kReflogDefaultLimit for a limit of 0, else the limit but at most
// kReflogReadCap. A repository without a readable HEAD reflog gives none (logged at debug level).
// Throws AppError Other "could not open repo: {}" with open_repo's text. Blocking.
std::vector<ReflogEntry> read_head_reflog(const std::string& path, std::uint64_t limit);

}  // namespace qm::git

#pragma once
// FETCH_HEAD, the file of what the last fetch brought, as git's merge reads it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::git {

// FETCH_HEAD as git's merge reads it, line by line in order up to the first line it reads no id
// in (shorter than an id and two tabs, or not starting with 40 hex digits): `marked` the lines
// before that one marked for merging ("<id>\t\t<what> of <where>"), `unread` that line itself.
// `as_fetch_writes` tells whether every line before it has one of the two shapes git's fetch
// writes, the other "<id>\tnot-for-merge\t...", its id in small letters and something after the
// tabs. None where the file holds a NUL, at which git's reading of its lines stops short.
struct FetchHeadLines {
    std::vector<std::string> marked;
    std::optional<std::string> unread;
    bool as_fetch_writes = true;
};
std::optional<FetchHeadLines> fetch_head_lines(std::string_view fetch_head);

}  // namespace qm::git

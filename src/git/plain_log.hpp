#pragma once
// The newest commits of HEAD read straight from a repository's files, without loading libgit2:
// loading it (and the dozen libraries it brings) and starting it cost a one-command process more
// than reading a hundred commits does.
//
// Part of the Git engine; uses only the library's id type, none of its functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/libgit2.hpp"
#include "git/model/commit.hpp"

namespace qm::git {

// The first `limit` commits from HEAD in the order repo_commit_log gives them, with the same
// CommitInfo, for a plain repository: a ".git" folder in `path`, both owned by the user, no
// extensions, alternates, grafts or shallow boundary, HEAD a branch or a commit id. Nothing when
// the repository is not such, `limit` is 0, or anything on the way does not read exactly as
// expected: the caller then reads it through the library, which gives the commits or the error.
std::optional<std::vector<CommitInfo>> plain_commit_log(const std::string& path, std::uint32_t limit);

// A repository at `path` that is plain as above, read this far: its Git folder, the commit HEAD
// names (nothing for an unborn branch) and its configuration's text. Nothing for any other.
struct PlainRepository {
    std::string git_dir;
    std::optional<git_oid> head;
    std::string config;
};
std::optional<PlainRepository> plain_repository(const std::string& path);

// Whether the repository's configuration, or the user's or the system's that libgit2 would read
// with it, names `key` (lower case, as "commitgraph") anywhere, or includes other files: then a
// reader that takes the defaults of such settings hands over to the library.
bool plain_settings_mention(const PlainRepository& repo, std::string_view key);

// The CommitInfo of a commit's stored text as the library reads it; nothing for a text it might
// read differently.
std::optional<CommitInfo> plain_commit_info(std::string_view raw, const git_oid& id);

// The tagger's name and address in an annotated tag's stored text as git lists them
// (`%(taggername)` and `%(taggeremail:trim)` of for-each-ref), not yet checked for UTF-8: the
// first "tagger " line of the header; the name all before the first " <" on it (empty where
// there is none), the address all between its first "<" and the ">" after it. Nothing is
// trimmed: git keeps the spaces and punctuation around both ("  .Bob, " of
// "tagger   .Bob,  <b@x> ..."), where the library's reading of a signature drops them. Nothing
// where the header has no such line, or it has no address.
struct TaggerText {
    std::string name;
    std::string email;
};
std::optional<TaggerText> tagger_as_git_lists(std::string_view raw);

// A person of a commit as git log shows them (%an and %ae, %cn and %ce), and as blame's porcelain
// and shortlog show them without a mailmap, from the text of a signature line after its word
// ("  .Bob,  <b@x> 1700000000 +0000"): the name all before the first "<" with only the white space
// at its end left out (space, tab, CR, LF; "  .Bob," here), the address all between that "<" and
// the next ">", as it is. Unlike the tag list's reading above, the name is not cut at the first
// " <" and loses its trailing white space; unlike the library's, nothing else is trimmed. Nothing
// where there is no "<" or no ">" after it: git then shows both empty. Not yet checked for UTF-8.
std::optional<TaggerText> person_as_git_logs(std::string_view who);

// The author and committer of a commit's stored text as git log shows them: the last "author "
// and the last "committer " line of the header (git reads the header up to its empty line or a
// NUL, a repeated line taking the place of the one before), each read by person_as_git_logs;
// empty where there is none or it does not read.
struct CommitPeople {
    TaggerText author;
    TaggerText committer;
};
CommitPeople commit_people_as_git_logs(std::string_view raw);

// The author of a commit's stored text as git blame shows it: the first "author " line of the
// header (where git log shows the last), read as person_as_git_logs reads it; "(unknown)" for
// both where there is none or it does not read.
TaggerText commit_author_as_git_blames(std::string_view raw);

// What the tag list reads of an annotated tag's stored text as the library reads it: the object
// it tags, its tagger's name and address (as tagger_as_git_lists gives them) and time, and its
// message (the bytes after the header up to the first NUL, as the
// library hands them on; none where the header ends the text). Only the form git writes is read
// here: any other text (no tagger, a time of another form, a NUL in the header) gives nothing, and
// the caller hands the tag to the library.
struct PlainTag {
    git_oid target{};
    std::string tagger_name;
    std::string tagger_email;
    std::int64_t tagger_time = 0;
    std::optional<std::string> message;
};
std::optional<PlainTag> plain_tag_info(std::string_view raw);

// A loose object of the object folder `objects` ("…/.git/objects"): its type and bytes; false
// when there is none or it does not read as one.
bool read_loose_object(const std::string& objects, const git_oid& id, git_object_t& type, std::string& out);

}  // namespace qm::git

#pragma once
// The tags of a repository: listing, creating and deleting local tags. Pushing and deleting tags
// on a remote is done with `git` by the tag commands.
//
// Every call is blocking (run it on the blocking pool) and opens the repository itself with
// open_repo; nothing is kept between calls. Failures are AppError: opening as open_repo reports
// it, refusals Invalid, library failures Git.
#include <optional>
#include <string>
#include <vector>

#include "git/model/refs.hpp"

namespace qm::git {

// Every tag, annotated and lightweight, newest first by tagger time (or the tagged commit's
// time when there is no tagger; none counts as 0; equal times keep the library's name order).
// A tag that cannot be read is left out.
std::vector<TagInfo> repo_tag_list(const std::string& path);

// Tags `revision` (HEAD when absent; an empty text is resolved as it is). An annotated tag is
// `git tag -a -m`'s own (the tagger git names, the message as its `-m` cleans it up, signed where
// git's settings ask); lightweight ones ignore the message. With `force` an existing tag of the
// name is moved. Invalid "tag name is empty" (before anything is opened), "cannot resolve '{}':
// {}", "annotated tag requires a non-empty message" (one of white space alone); Git in git's
// words or the library's when either refuses (a taken name without force, an invalid name, no
// identity). Beside a `reference-transaction` hook where git finds its hooks a lightweight one is
// made or moved as `git tag` does it (a symbolic tag naming another tag moving that one), so that
// the user's hook runs as it runs there.
void create_tag(const std::string& path, const std::string& name, const std::optional<std::string>& revision,
                const std::optional<std::string>& message, bool annotated, bool force);

// Deletes the local tag. Invalid "tag name is empty"; Git when there is no such tag. Beside a
// `reference-transaction` hook where git finds its hooks it is deleted as `git tag -d` deletes it
// (packed-refs written anew, the hook run for that transaction as git runs it, then the loose
// ref's by git's update of it), so that the user's hook runs as it runs there, a refusal in git's
// words; shapes that could differ are `git tag -d`'s own. Invalid where packed-refs is neither a
// regular file nor a link (a FIFO, which git's read would wait on for ever).
void delete_tag(const std::string& path, const std::string& name);

}  // namespace qm::git

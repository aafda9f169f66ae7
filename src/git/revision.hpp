#pragma once
// Revisions as git reads them. The library's parser leaves out or reads otherwise some of what
// `git rev-parse` takes: "@" with anything after it, "HEAD@{n}" (HEAD's own reflog, where the
// library reads the branch's), "@{push}", ":path" (the index), and a short id that is ambiguous
// until its type ("abc123^{commit}") decides. Those are resolved by git itself.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include "git/libgit2.hpp"

namespace qm::git {

// `rev` resolved to the object `git rev-parse --verify` names, into `out`, in the library's way:
// 0, or the library's code below 0 with its error set (the library's words when it was asked
// too, else git's, else "revspec '{rev}' not found"). A revision starting with "-" is never read
// (git would take it for an option): GIT_EINVALIDSPEC.
int resolve_revision(git_object** out, git_repository* repo, const char* rev);

}  // namespace qm::git

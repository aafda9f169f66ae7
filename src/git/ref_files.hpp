#pragma once
// References read straight from a Git folder's files: the loose reference files under "refs/"
// and the "packed-refs" list. The library opens each loose file by its whole path, twice looked
// up and once read; a repository with thousands of remote-tracking branches (none packed) spends
// most of a graph page in that. Read relative to each folder, once; and a file whose metadata
// has not changed since an earlier read (kept in the program's cache folder) is not opened at all.
//
// Part of the Git engine; uses only the library's id type, none of its functions.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

// The direct references whose full names start with `prefix` (such as "refs/remotes/", ending in
// a slash), sorted by name, with their targets, from the loose files under `common_dir` (the
// repository's common Git folder) and its packed references, a loose file taking the place of a
// packed entry of the same name; symbolic references are left out, as are lock files. Nothing
// when anything there reads in a way the library might take otherwise (a link, a file that holds
// no reference, a line of packed references this reader does not know, a folder that cannot be
// read): the caller then asks the library. A named pipe, socket or device among the loose files,
// or a link to one, is passed over unopened and hides a packed entry of its name, as git passes
// over a broken reference. A loose file is opened only when its metadata differs
// from an earlier read's account of it, or it changed too shortly before that read for its
// metadata to tell (see ref_files.cpp); the account is saved again whenever files were opened.
// `symbolic`, when given, receives the names of the symbolic ones (loose files; packed entries are
// never symbolic), sorted.
std::optional<std::vector<std::pair<std::string, git_oid>>> read_direct_references(const std::string& common_dir,
                                                                                   std::string_view prefix,
                                                                                   std::vector<std::string>* symbolic = nullptr);

// What a file of `mode` that is neither a plain file nor a folder is, in words: "a named pipe",
// "a socket", "a device" ("no plain file" for anything else); nothing for those two.
const char* special_file_kind(mode_t mode);

// The first of the loose reference files under `common_dir` (and under `git_dir`, the work tree's
// own, where that is another folder) that is a named pipe, a socket or a device, or a link to one:
// its path and what it is (special_file_kind); judged by metadata alone, none opened. A git child
// that reads every reference (fetch, push, for-each-ref) waits on such a pipe for ever. Nothing
// where there is none. `under` (a folder's reference name, ending in a slash) judges only the
// files in that folder.
struct IrregularLooseReference {
    std::string path;
    const char* kind = nullptr;
};
std::optional<IrregularLooseReference> loose_reference_not_a_file(const std::string& git_dir,
                                                                  const std::string& common_dir,
                                                                  std::string_view under = "refs/");

// Whether git takes `name` (a full reference name) for a reference when it reads one: no part
// empty, starting with "." or ending in ".lock"; no "..", "@{", space, control character or any
// of ~^:?[\*; not "@" and not ending in ".". One it refuses is passed over by every listing of
// git's (for-each-ref, branch).
bool refname_is_valid(std::string_view name);

}  // namespace qm::git

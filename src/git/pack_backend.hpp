#pragma once
// Our own pack reader (git/pack_reader.hpp) put in front of the library's object stores of one
// repository handle, for the library's own reads through that handle: its reading of a tree or
// a blob from a pack resolves each chain of deltas anew, which costs a comparison of many
// folders (a status with changes spread over a large tree) most of its time. What the packs
// listed now do not hold goes on to the library's stores as before.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include "git/libgit2.hpp"

namespace qm::git {

// Puts the reader in front, for the rest of the handle's life; false when the repository has no
// pack or the library refuses (then nothing changed).
bool read_packs_first(git_repository* repo);

}  // namespace qm::git

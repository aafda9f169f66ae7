#pragma once
// The objects the library writes through one repository handle made with the modes git gives
// them under `core.sharedRepository`: each new object file and each folder of objects it makes
// shared as git shares them, so that what one member of the group writes the others can read.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include "git/libgit2.hpp"

namespace qm::git {

// Puts a writer of loose objects in front of the library's own for the rest of the handle's
// life, where the sharing `sharing` (see sharing_of) asks a mode; false where it asks none or the
// library refuses (then nothing changed).
bool write_objects_shared(git_repository* repo, int sharing);

}  // namespace qm::git

#pragma once
// The two commands that make a new repository on disk (the work is clone_init.hpp's).
#include "core/call/wrapper.hpp"
#include "features/repo/clone/clone_init.hpp"

namespace qm::repo::commands {

using repo::CloneRequest;
using repo::InitRequest;
using repo::RepoPathResult;
using repo::clone_repository;
using repo::init_repository;

// `req` (CloneRequest): {path}.
call::Answer git_clone(call::Call& call);
// `req` (InitRequest): {path}.
call::Answer git_init(call::Call& call);

}  // namespace qm::repo::commands

#pragma once
// The release cut, as the Security panel starts it.
#include "core/call/wrapper.hpp"

namespace qm::release::commands {

// `req` (CutReleaseReq): the ReleaseCutResult; "autocommit::release_cut" is emitted on success.
call::Answer autocommit_release_cut(call::Call& call);

}  // namespace qm::release::commands

#pragma once
// The release cut of the Security panel.
#include "core/call/wrapper.hpp"

namespace qm::commands_security_release {

// `req` (CutReleaseReq): the ReleaseCutResult; "autocommit::release_cut" is emitted on success.
ipc::Answer autocommit_release_cut(ipc::Call& call);

}  // namespace qm::commands_security_release

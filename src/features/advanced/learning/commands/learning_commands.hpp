#pragma once
// The Git learning aids.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `repo`, optional `limit`; WhatBrokeSummary.
ipc::Answer what_broke_summary(ipc::Call& call);

}  // namespace qm::advanced::commands

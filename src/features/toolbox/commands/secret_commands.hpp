#pragma once
// Secrets for the user's automations: kept only in the secret vault, never returned; workflows
// take them through "${secret:NAME}" placeholders.
#include "core/call/wrapper.hpp"

namespace qm::toolbox::commands {

// `key`, `value`: texts. Stores the value without the white space around it, or removes the
// secret when nothing is left. null.
call::Answer automation_secret_set(call::Call& call);
// `key`: text. Whether the vault holds a value for it (the value itself never leaves).
call::Answer automation_secret_exists(call::Call& call);

}  // namespace qm::toolbox::commands

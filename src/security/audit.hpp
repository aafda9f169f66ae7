#pragma once
// The security audit folder and the security start-up step.
#include <filesystem>

namespace qm::security {

// "audit" in zorvharbor/quillmoor of the user's data folder, created with its parents when
// nothing stands there. Throws AppError Other "could not resolve OS data dir", or Io.
std::filesystem::path audit_log_dir();

// Start-up step: makes sure the audit folder exists, caches the policy set, then recovers the
// security-event spool. Throws the AppError of the folder or of the spool.
void init_security();

}  // namespace qm::security

/*
 * Makes sure the audit folder exists whenever its path is asked for; a throw there ends start-up
 * before the policy set and the spool.
 */
#include "security/audit.hpp"

#include "security/policy_set.hpp"
#include "state/folders.hpp"
#include "state/paths.hpp"
#include "telemetry/spool.hpp"

namespace qm::security {
namespace fs = std::filesystem;

fs::path audit_log_dir() {
    fs::path dir = state::program_data_dir() / "audit";
    state::create_folder_if_absent(dir);
    return dir;
}

void init_security() {
    audit_log_dir();
    (void)load_policy_set();
    telemetry::recover_security_event_spool();
}

}  // namespace qm::security

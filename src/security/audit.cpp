#include "security/audit.hpp"

#include "state/folders.hpp"
#include "state/paths.hpp"

namespace qm::security {
namespace fs = std::filesystem;

fs::path audit_log_dir() {
    fs::path dir = state::program_data_dir() / "audit";
    state::create_folder_if_absent(dir);
    return dir;
}

void init_security() { audit_log_dir(); }

}  // namespace qm::security

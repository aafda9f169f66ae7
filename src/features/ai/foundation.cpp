#include "features/ai/foundation.hpp"

#include <exception>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "features/ai/budget.hpp"
#include "features/ai/cost_ledger.hpp"
#include "features/ai/latency_ledger.hpp"
#include "features/ai/routing.hpp"

namespace qm::ai {
namespace fs = std::filesystem;

fs::path ai_prompts_dir() {
    fs::path dir = ai_data_dir() / "prompts";
    state::create_folder_if_absent(dir);
    return dir;
}

void init_ai_foundation() {
    ai_data_dir();
    ai_prompts_dir();
    const auto loads = {
        +[] { budget().load(); },
        +[] { (void)cost_ledger().read(); },
        +[] { (void)latency_ledger().read(); },
        +[] { (void)load_routing_config(); },
    };
    for (auto load : loads) {
        try {
            load();
        } catch (const std::exception&) {
            // The engine runs without what the file would have given it; the owner of the file
            // reports and handles it when it is used.
        }
    }
}

}  // namespace qm::ai

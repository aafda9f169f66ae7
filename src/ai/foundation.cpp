/*
 * Resolves the AI data folder and its prompts subfolder, creating each on the way, so a caller may
 * ask for either path without running the start-up step first.
 */
#include "ai/foundation.hpp"

#include "error/app_error.hpp"
#include "platform/dirs.hpp"
#include "state/folders.hpp"

namespace qm::ai {
namespace fs = std::filesystem;

fs::path ai_data_dir() {
    auto base = dirs::data_dir();
    if (!base) throw AppError::other("could not resolve OS local data dir");
    fs::path dir = *base / "zorvharbor" / "quillmoor" / "ai";
    state::create_folder_if_absent(dir);
    return dir;
}

fs::path ai_prompts_dir() {
    fs::path dir = ai_data_dir() / "prompts";
    state::create_folder_if_absent(dir);
    return dir;
}

// The returned paths are dropped; the calls matter for the folders they create and the errors they
// throw.
void init_ai_foundation() {
    ai_data_dir();
    ai_prompts_dir();
}

}  // namespace qm::ai

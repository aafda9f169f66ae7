#pragma once
// The AI engine's data folders and its start-up step.
#include <filesystem>

namespace qm::ai {

// "ai" in zorvharbor/quillmoor of the user's data folder, created with its parents when
// missing. Throws AppError Other "could not resolve OS local data dir", or Io.
std::filesystem::path ai_data_dir();

// "prompts" in the AI data folder, created when missing. Throws like ai_data_dir.
std::filesystem::path ai_prompts_dir();

// Start-up step: makes sure both folders exist. Throws their AppError.
void init_ai_foundation();

}  // namespace qm::ai

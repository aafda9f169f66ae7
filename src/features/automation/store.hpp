#pragma once
// Where the automation store lives and its start-up step; the store itself, its records and
// its process-wide copy are in features/automation/workflow_records.hpp.
#include <filesystem>

namespace qm::automation {

// "automation.json" in the "quillmoor" folder of the user's configuration folder; creates that
// folder with its parents on every call. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path automation_store_path();

// Start-up step: resolves the store path (its AppError is thrown), then loads the process-wide
// store (automation_workflows_snapshot), which never fails.
void init_automation();

}  // namespace qm::automation

#pragma once
// Where the automation store lives, the process-wide store, and its start-up step.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace qm::automation {

// "automation.json" in the "quillmoor" folder of the user's configuration folder; creates that
// folder with its parents on every call. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path automation_store_path();

// A copy of the process-wide automation store (the document of automation.json, an empty object
// when the file is missing), loaded on first use. A file that does not read as JSON is moved
// aside to "automation.json.invalid" and the store starts empty. Throws AppError (the path's,
// or Io when the file cannot be read; the load is then tried again at the next use).
nlohmann::json automation_store_snapshot();

// Start-up step: resolves the store path (its AppError is thrown), then loads the store,
// ignoring a failure.
void init_automation();

}  // namespace qm::automation

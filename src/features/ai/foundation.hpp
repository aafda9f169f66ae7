#pragma once
// The AI engine's data folders, the settings files it loads at start-up, and its start-up step.
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::ai {

// "ai" in zorvharbor/quillmoor of the user's data folder, created with its parents when
// missing. Throws AppError Other "could not resolve OS local data dir", or Io.
std::filesystem::path ai_data_dir();

// "prompts" in the AI data folder, created when missing. Throws like ai_data_dir.
std::filesystem::path ai_prompts_dir();

// Loaders of the engine's files in the AI data folder into its process-wide states. Each keeps
// the parsed document; a missing file leaves an empty one.
// "budget.toml": a text that is not TOML gives an empty document without failing. Throws
// AppError (folder, Io).
void load_budget_file();
// "cost.toml" and "latency.toml". Throw AppError (folder, Io, TomlDe).
void load_cost_file();
void load_latency_file();
// "routing.toml". Throws AppError (folder, Io, Other "routing.toml parse: {}").
void load_routing_config();

// The document a loader last kept, as JSON (dates as their TOML text); nothing before the first
// load. `file` is one of "budget.toml", "cost.toml", "latency.toml", "routing.toml".
std::optional<nlohmann::json> loaded_document(std::string_view file);

// Start-up step: both folders (their AppError is thrown), then the four loads, whose failures
// are ignored.
void init_ai_foundation();

}  // namespace qm::ai

#pragma once
// The AI engine's data folders, the settings files it loads at start-up, and its start-up step.
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "features/ai/budget_records.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// "ai" in zorvharbor/quillmoor of the user's data folder, created with its parents when
// missing. Throws AppError Other "could not resolve OS local data dir", or Io.
std::filesystem::path ai_data_dir();

// "prompts" in the AI data folder, created when missing. Throws like ai_data_dir.
std::filesystem::path ai_prompts_dir();

// Loaders of the engine's files in the AI data folder into its process-wide states. A loader
// that fails leaves the state it had; none of them changes a file it could not read, so the
// engine's next save cannot overwrite what the user may want back.
//
// "budget.toml": a missing file gives the built-in limits, which are then written to the file
// (a failed write throws Io, the state is set all the same); a text that does not read as a
// budget file is set aside ("budget.toml.invalid") and gives the built-in limits with no usage,
// without failing. Throws AppError (folder, Io).
void load_budget_file();
// "cost.toml": a missing file gives no cost. Throws AppError (folder, Io, TomlDe with the
// reader's message).
void load_cost_file();
// "latency.toml", kept as its document. Throws AppError (folder, Io, TomlDe).
void load_latency_file();
// "routing.toml": a missing file gives no rules. Throws AppError (folder, Io, Other
// "routing.toml parse: {}", or parse_routing_config's refusal of a fallback to ZorvAI Core).
void load_routing_config();

// The process-wide states the loaders fill; nothing before the first successful load.
std::optional<BudgetFile> budget_state();
std::optional<CostFile> cost_state();
std::optional<RoutingConfig> routing_state();
std::optional<nlohmann::json> latency_state();

// Back to nothing loaded (tests only).
void forget_ai_states();

// Start-up step: both folders (their AppError is thrown), then the four loads, whose failures
// are ignored.
void init_ai_foundation();

}  // namespace qm::ai

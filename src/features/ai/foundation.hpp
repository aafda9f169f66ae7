#pragma once
// The AI engine's data folders, the process-wide stores kept in them, and its start-up step.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "core/config/paths.hpp"

namespace qm::ai {

// The AI data folder lives with the program's folders (state::ai_data_dir), below every
// feature, so the features that check the AI engine's files reach it without including the engine.
using state::ai_data_dir;

// "prompts" in the AI data folder, created when missing. Throws like ai_data_dir.
std::filesystem::path ai_prompts_dir();

// The process-wide store of type T on `file_name` in the AI data folder: one per folder, made on
// first use and kept for the life of the process, so a reference handed out stays valid. The
// folder is looked up on every call; a program has one, a test that moves the data folder gets
// stores of its own. Throws like ai_data_dir.
template <class T>
T& ai_store(const char* file_name) {
    static std::mutex lock;
    static std::map<std::filesystem::path, std::unique_ptr<T>> stores;
    std::filesystem::path file = ai_data_dir() / file_name;
    std::lock_guard guard(lock);
    std::unique_ptr<T>& store = stores[file];
    if (!store) store = std::make_unique<T>(file);
    return *store;
}

// Start-up step: both folders (their AppError is thrown), then the budget, the cost and latency
// ledgers and the routing configuration are loaded in that order; a load's failure is left to
// the store that owns the file (a budget that does not read refuses requests, a ledger that does
// not read is left as it is) and does not fail the step.
void init_ai_foundation();

}  // namespace qm::ai

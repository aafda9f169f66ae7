#pragma once
// The AI engine's data folders, the process-wide stores kept in them, and its start-up step.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace qm::ai {

// "ai" in zorvharbor/quillmoor of the user's data folder, created with its parents when
// missing. Throws AppError Other "could not resolve OS local data dir", or Io.
std::filesystem::path ai_data_dir();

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

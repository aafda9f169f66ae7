#include "features/ai/foundation.hpp"

#include <mutex>

#include <spdlog/spdlog.h>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"

namespace qm::ai {
namespace fs = std::filesystem;
namespace {

// The engine's process-wide file states.
struct States {
    std::mutex lock;
    std::optional<BudgetFile> budget;
    std::optional<CostFile> cost;
    std::optional<RoutingConfig> routing;
    std::optional<nlohmann::json> latency;
};

States& states() {
    static States s;
    return s;
}

template <class T>
void keep(std::optional<T> States::*slot, T value) {
    auto& s = states();
    std::lock_guard guard(s.lock);
    s.*slot = std::move(value);
}

template <class T>
std::optional<T> copy_of(std::optional<T> States::*slot) {
    auto& s = states();
    std::lock_guard guard(s.lock);
    return s.*slot;
}

// The text of a file of the AI data folder; nothing when it does not exist. Throws AppError
// (folder, Io).
std::optional<std::string> read_ai_file(const fs::path& path) { return records::read_store_file(path); }

}  // namespace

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

void load_budget_file() {
    const fs::path path = ai_data_dir() / "budget.toml";
    auto text = read_ai_file(path);
    if (!text) {
        keep(&States::budget, BudgetFile{});
        records::atomic_replace(path, records::to_toml(BudgetFile{}));
        return;
    }
    try {
        keep(&States::budget, records::from_toml_text<BudgetFile>(*text));
    } catch (const records::ReadError& e) {
        // The usage history it held is not used, but it is kept aside rather than overwritten by
        // the next save. Quietly: a damaged budget is no reason for a start-up warning.
        keep(&States::budget, BudgetFile{});
        fs::path aside = records::move_aside_invalid(path);
        spdlog::debug("budget.toml set aside as {}: {}", aside.filename().string(), e.message());
    }
}

void load_cost_file() {
    auto text = read_ai_file(ai_data_dir() / "cost.toml");
    if (!text) {
        keep(&States::cost, CostFile{});
        return;
    }
    try {
        keep(&States::cost, records::from_toml_text<CostFile>(*text));
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(e.what());
    }
}

void load_latency_file() {
    auto text = read_ai_file(ai_data_dir() / "latency.toml");
    if (!text) {
        keep(&States::latency, nlohmann::json::object());
        return;
    }
    try {
        keep(&States::latency, records::from_toml_text<nlohmann::json>(*text));
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(e.what());
    }
}

void load_routing_config() {
    auto text = read_ai_file(ai_data_dir() / "routing.toml");
    keep(&States::routing, text ? parse_routing_config(*text) : RoutingConfig{});
}

std::optional<BudgetFile> budget_state() { return copy_of(&States::budget); }
std::optional<CostFile> cost_state() { return copy_of(&States::cost); }
std::optional<RoutingConfig> routing_state() { return copy_of(&States::routing); }
std::optional<nlohmann::json> latency_state() { return copy_of(&States::latency); }

void forget_ai_states() {
    auto& s = states();
    std::lock_guard guard(s.lock);
    s.budget.reset();
    s.cost.reset();
    s.routing.reset();
    s.latency.reset();
}

void init_ai_foundation() {
    ai_data_dir();
    ai_prompts_dir();
    for (auto load : {load_budget_file, load_cost_file, load_latency_file, load_routing_config}) {
        try {
            load();
        } catch (const AppError&) {
            // The engine runs without what the file would have given it.
        }
    }
}

}  // namespace qm::ai

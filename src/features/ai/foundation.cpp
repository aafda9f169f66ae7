#include "features/ai/foundation.hpp"

#include <map>
#include <mutex>

#include <toml++/toml.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/config/folders.hpp"

namespace qm::ai {
namespace fs = std::filesystem;
namespace {

// The engine's process-wide file states, one document per file name.
struct FileStates {
    std::mutex lock;
    std::map<std::string, nlohmann::json, std::less<>> documents;
};

FileStates& states() {
    static FileStates s;
    return s;
}

void keep(std::string_view file, nlohmann::json document) {
    auto& s = states();
    std::lock_guard guard(s.lock);
    s.documents[std::string(file)] = std::move(document);
}

// The file's text; nothing when it does not exist. Throws AppError (folder, Io).
std::optional<std::string> read_ai_file(std::string_view file) {
    return records::read_store_file(ai_data_dir() / file);
}

// The document of a TOML text. Throws records::ReadError.
nlohmann::json parse_document(const std::string& text) {
    return records::from_toml_text<nlohmann::json>(text);
}

// Loads a file whose reading failure is reported through `fail`.
template <class Fail>
void load_file(std::string_view file, Fail&& fail) {
    auto text = read_ai_file(file);
    if (!text) {
        keep(file, nlohmann::json::object());
        return;
    }
    try {
        keep(file, parse_document(*text));
    } catch (const records::ReadError& e) {
        fail(e);
    }
}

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
    // A budget that does not read is replaced by the built-in one, with no usage.
    load_file("budget.toml", [](const records::ReadError&) { keep("budget.toml", nlohmann::json::object()); });
}

void load_cost_file() {
    load_file("cost.toml", [](const records::ReadError& e) -> void { throw AppError::toml_de(e.what()); });
}

void load_latency_file() {
    load_file("latency.toml", [](const records::ReadError& e) -> void { throw AppError::toml_de(e.what()); });
}

void load_routing_config() {
    load_file("routing.toml",
              [](const records::ReadError& e) -> void { throw AppError::other("routing.toml parse: " + std::string(e.what())); });
}

std::optional<nlohmann::json> loaded_document(std::string_view file) {
    auto& s = states();
    std::lock_guard guard(s.lock);
    auto it = s.documents.find(file);
    if (it == s.documents.end()) return std::nullopt;
    return it->second;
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

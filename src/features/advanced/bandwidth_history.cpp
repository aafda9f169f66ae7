#include "features/advanced/bandwidth_history.hpp"

#include "core/error/app_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/platform/log.hpp"
#include "core/records/store.hpp"
#include "core/config/paths.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;
namespace {

using Store = records::SharedStore<BandwidthHistory>;

Store& store() {
    static auto* s = new Store();  // used by detached tasks until the process ends
    return *s;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The file's history. Throws AppError (the folder's, Io); a damaged file is set aside.
BandwidthHistory read_history_file() {
    return records::load_store(
        bandwidth_history_path(),
        [](std::string_view text) {
            return is_blank(text) ? BandwidthHistory{} : records::from_json<BandwidthHistory>(text);
        },
        [] { return BandwidthHistory{}; });
}

// The first load starts from nothing when the file cannot be read; a later one, made because
// another process saved since, throws instead, so that the store keeps the history it has rather
// than losing its totals to a passing read error.
BandwidthHistory load_newest() { return store().is_loaded() ? read_history_file() : bandwidth_history_load(); }

}  // namespace

fs::path bandwidth_history_path() { return state::app_cache_dir() / "bandwidth.json"; }

BandwidthHistory bandwidth_history_load() {
    try {
        return read_history_file();
    } catch (const std::exception& e) {
        // Only measurements are lost: the history starts again from nothing.
        log::logger("quillmoor_lib::bandwidth").warn("bandwidth history not loaded, starting empty: {}", e.what());
    }
    return BandwidthHistory{};
}

// Without a cache folder the history lives in this process only, as its first load left it.
BandwidthHistory bandwidth_history_snapshot() {
    return store().current_or_first(bandwidth_history_path, bandwidth_history_load, load_newest).copy();
}

void bandwidth_history_change(const std::function<void(BandwidthHistory&)>& change) {
    Store& s = store();
    fs::path path;
    try {
        path = bandwidth_history_path();
    } catch (const AppError&) {
        Store& loaded = s.loaded(bandwidth_history_load);
        {
            std::unique_lock write(loaded.lock);
            change(loaded.value);
        }
        throw;  // why it could not be saved
    }
    // The store's turn, the file's lock and the write lock, from a load of the newest file to the
    // save: no other save, from this process or another, comes in between.
    auto access = s.writing(path, load_newest);
    change(s.value);
    records::save_json_store(path, s.value);
}

void reset_bandwidth_history_for_tests() { store().forget(); }

}  // namespace qm::advanced

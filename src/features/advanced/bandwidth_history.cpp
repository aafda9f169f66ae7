#include "features/advanced/bandwidth_history.hpp"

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

Store& loaded_store() { return store().loaded(bandwidth_history_load); }

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

}  // namespace

fs::path bandwidth_history_path() { return state::app_cache_dir() / "bandwidth.json"; }

BandwidthHistory bandwidth_history_load() {
    try {
        return records::load_store(
            bandwidth_history_path(),
            [](std::string_view text) {
                return is_blank(text) ? BandwidthHistory{} : records::from_json<BandwidthHistory>(text);
            },
            [] { return BandwidthHistory{}; });
    } catch (const std::exception& e) {
        // Only measurements are lost: the history starts again from nothing.
        log::logger("quillmoor_lib::bandwidth").warn("bandwidth history not loaded, starting empty: {}", e.what());
    }
    return BandwidthHistory{};
}

BandwidthHistory bandwidth_history_snapshot() { return loaded_store().copy(); }

void bandwidth_history_update(const std::function<void(BandwidthHistory&)>& change) {
    auto& s = loaded_store();
    std::unique_lock write(s.lock);
    change(s.value);
}

void bandwidth_history_save() {
    auto& s = loaded_store();
    s.save_copy(bandwidth_history_path());
}

void reset_bandwidth_history_for_tests() { store().forget(); }

}  // namespace qm::advanced

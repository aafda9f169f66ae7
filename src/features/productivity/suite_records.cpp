/*
 * Keeps one process-wide store in front of the JSON file. Snapshots and changes both resolve the
 * path first, which gives the legacy file its chance to move before a load, and both use the same
 * loader, so defaults are filled in either way. They part on failure: a snapshot logs it and
 * answers with defaults, while a change lets the exception out.
 */
#include "features/productivity/suite_records.hpp"

#include <system_error>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;
namespace {

using Shared = records::SharedStore<ProductivitySuiteStore>;

Shared& shared_store() {
    static Shared* shared = new Shared();  // never destroyed: commands may run at exit
    return *shared;
}

ProductivitySuiteStore fresh_store() {
    ProductivitySuiteStore store;  // schema_version 0, the version of the file's first layout
    apply_suite_defaults(store);  // a new store holds the normalised lengths and scale
    return store;
}

}  // namespace

ProductivitySuiteStore parse_productivity_suite_store(std::string_view text) {
    return records::from_json<ProductivitySuiteStore>(text);
}

void apply_suite_defaults(ProductivitySuiteStore& store) {
    // Each length is judged alone: stored values 0, 10 and 0 become 25, 10 and 15.
    if (store.pomodoro_focus_min == 0) store.pomodoro_focus_min = 25;
    if (store.pomodoro_short_break_min == 0) store.pomodoro_short_break_min = 5;
    if (store.pomodoro_long_break_min == 0) store.pomodoro_long_break_min = 15;
    // The negated test also catches NaN, which a plain `<= 0` would let through.
    if (!(store.reading_scale > 0.0F)) store.reading_scale = 1.0F;
}

fs::path productivity_suite_store_path() {
    fs::path dir = state::app_config_dir_ensure();
    fs::path path = dir / "productivity.json";
    fs::path legacy = dir / "w9f.json";
    std::error_code ec;
    // `ec` must be checked straight after the first exists call: when the new name's presence
    // cannot be determined, no move is tried, since a rename can replace an existing target.
    if (!fs::exists(path, ec) && !ec && fs::exists(legacy, ec)) {
        fs::rename(legacy, path, ec);
        // Another process may have made the move first; only a failure that left neither is ours.
        if (ec && !fs::exists(path)) throw AppError::io_errno(ec.value());
    }
    return path;
}

ProductivitySuiteStore productivity_suite_store_load() {
    return records::load_store(
        productivity_suite_store_path(),
        [](std::string_view text) {
            // A blank file counts as new, so it never reaches the parser and is not treated as
            // damaged.
            if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return fresh_store();
            ProductivitySuiteStore store = parse_productivity_suite_store(text);
            apply_suite_defaults(store);
            return store;
        },
        fresh_store);
}

ProductivitySuiteStore productivity_suite_snapshot() {
    try {
        // The caller gets its own value; editing it changes neither the shared store nor the file.
        return shared_store().current(productivity_suite_store_path(), productivity_suite_store_load).copy();
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::productivity").warn("productivity suite store not loaded: {}", e.text());
        // These defaults go to this caller alone and are not saved here.
        return fresh_store();
    }
}

ProductivitySuiteStore change_productivity_suite(const std::function<void(ProductivitySuiteStore&)>& apply) {
    fs::path path = productivity_suite_store_path();
    // The save callback holds `path` by reference, so it has to run before this function returns.
    return shared_store().change(path, productivity_suite_store_load, apply, [&](const ProductivitySuiteStore& next) {
        // The import must come before the save, which writes only this record's keys. If the
        // import throws, the save is not reached and the old file keeps its contents.
        import_navigation_store_once();
        records::save_json_store(path, next);
    });
}

void reset_productivity_suite_for_tests() { shared_store().forget(); }

}  // namespace qm::productivity

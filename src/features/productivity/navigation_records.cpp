#include "features/productivity/navigation_records.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "features/productivity/suite_records.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::productivity"); }

using Shared = records::SharedStore<ProductivityStore>;

Shared& shared_store() {
    static Shared* shared = new Shared();  // never destroyed: commands may run at exit
    return *shared;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The file's text, or none when it does not exist; a file that exists but cannot be read is an
// error, never taken for a missing one.
std::optional<std::string> read_text(const fs::path& path) {
    try {
        return records::read_store_file(path);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("read productivity store: {}", e.text()));
    }
}

std::string parse_failure(const records::ReadError& e) {
    return fmt::format("parse productivity store: {}", e.what());
}

// Reads the navigation keys of the suite's file into "navigation.json". The caller holds the
// lock of "navigation.json" (or runs inside the store's own load, which does).
ProductivityStore import_from_suite_file(const fs::path& nav_path) {
    std::optional<std::string> text = read_text(productivity_suite_store_path());
    if (!text || is_blank(*text)) return ProductivityStore{};
    try {
        ProductivityStore imported = parse_productivity_store(*text);
        records::save_json_store(nav_path, imported);
        return imported;
    } catch (const records::ReadError& e) {
        // The suite's file stays as it is (it is not this store's to move); its text is kept
        // beside the navigation file as the copy set aside, and the import counts as done.
        records::atomic_replace(nav_path, *text);
        fs::path aside = records::move_aside_invalid(nav_path);
        lg().warn("{}; the text is kept as {} and the navigation store starts from defaults", parse_failure(e),
                  aside.string());
        ProductivityStore fresh;
        records::save_json_store(nav_path, fresh);
        return fresh;
    }
}

ProductivityStore load_from(const fs::path& path) {
    std::optional<std::string> text = read_text(path);
    if (!text) return import_from_suite_file(path);
    if (is_blank(*text)) return ProductivityStore{};
    try {
        return parse_productivity_store(*text);
    } catch (const records::ReadError& e) {
        fs::path aside = records::move_aside_invalid(path);
        lg().warn("{}; moved to {} and starting from defaults", parse_failure(e), aside.string());
    }
    return ProductivityStore{};
}

}  // namespace

ProductivitySettings default_productivity_settings() { return ProductivitySettings{}; }

ProductivityStore parse_productivity_store(std::string_view text) { return records::from_json<ProductivityStore>(text); }

fs::path navigation_store_path() { return state::app_config_dir_ensure() / "navigation.json"; }

ProductivityStore load_navigation_store() { return load_from(navigation_store_path()); }

void import_navigation_store_once() {
    fs::path path = navigation_store_path();
    files::FileLock lock = records::lock_store_file(path);
    std::error_code ec;
    if (fs::exists(path, ec) || ec) return;
    (void)import_from_suite_file(path);
}

ProductivityStore navigation_store_snapshot() {
    try {
        return shared_store().current(navigation_store_path(), load_navigation_store).copy();
    } catch (const AppError& e) {
        lg().warn("navigation store not loaded: {}", e.text());
        return ProductivityStore{};
    }
}

ProductivityStore change_navigation_store(const std::function<void(ProductivityStore&)>& apply) {
    fs::path path = navigation_store_path();
    return shared_store().change(path, load_navigation_store, apply,
                                 [&](const ProductivityStore& next) { records::save_json_store(path, next); });
}

void reset_navigation_store_for_tests() { shared_store().forget(); }

}  // namespace qm::productivity

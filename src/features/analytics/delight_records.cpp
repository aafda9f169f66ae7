#include "features/analytics/delight_records.hpp"

#include <mutex>
#include <shared_mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"

namespace qm::analytics {
namespace fs = std::filesystem;
namespace {

// One settings file of the folder and its process-wide value. The file is read when first used
// and again whenever another process has saved it since; a change is made to the newest file and
// saved while the file's lock is held, so no save undoes another.
template <class T>
class DelightFile {
public:
    explicit DelightFile(fs::path (*path_of)()) : path_of_(path_of) {}

    // The file now; the defaults whatever goes wrong (a damaged file is set aside on the way).
    T load() const {
        try {
            return read(path_of_());
        } catch (const AppError&) {
            return T{};
        }
    }

    T current() {
        return shared_.current_or_first(path_of_, [&] { return load(); }, [&] { return newest(); }).copy();
    }

    void change(const std::function<void(T&)>& apply) {
        fs::path path;
        try {
            path = path_of_();
        } catch (const AppError&) {
            // Without its folder the value still lives on in this process, changed.
            shared_.loaded([&] { return load(); });
            {
                std::unique_lock write(shared_.lock);
                apply(shared_.value);
            }
            throw;
        }
        auto access = shared_.writing(path, [&] { return newest(); });
        apply(shared_.value);
        write(path, shared_.value);
    }

    void forget() { shared_.forget(); }

private:
    // A missing file gives the defaults, a damaged one is set aside (and reported in the log) and
    // gives them too; a file that exists but cannot be read throws AppError Io.
    static T read(const fs::path& path) {
        return records::load_store(
            path, [](std::string_view text) { return records::from_toml_text<T>(text); }, [] { return T{}; });
    }

    // A reload after another process saved: a file that cannot be read keeps the value as it is.
    T newest() { return shared_.is_loaded() ? read(path_of_()) : load(); }

    static void write(const fs::path& path, const T& value) {
        std::string text;
        try {
            text = records::to_toml(value);
        } catch (const records::WriteError& e) {
            throw AppError::other(fmt::format("encode: {}", e.what()));
        }
        // What stands there must be readable (else the save fails and it is kept for the user);
        // a damaged file is set aside rather than written over.
        (void)read(path);
        records::atomic_replace(path, text);
    }

    fs::path (*path_of_)();
    records::SharedStore<T> shared_;
};

DelightFile<UxPrefsFile>& ux_file() {
    static auto* f = new DelightFile<UxPrefsFile>(ux_prefs_path);  // used until the process ends
    return *f;
}

DelightFile<AnalyticsFile>& goals_file() {
    static auto* f = new DelightFile<AnalyticsFile>(analytics_file_path);
    return *f;
}

}  // namespace

fs::path delight_analytics_dir() {
    auto base = dirs::data_dir();
    if (!base) throw AppError::other("could not resolve OS local data dir");
    fs::path parent = *base / "zorvharbor" / "quillmoor";
    fs::path dir = parent / "delight-analytics";
    std::error_code ec;
    if (!fs::exists(dir, ec) && fs::is_directory(parent / "w9j", ec)) fs::rename(parent / "w9j", dir, ec);
    state::create_folder_all(dir);
    return dir;
}

fs::path ux_prefs_path() { return delight_analytics_dir() / "ux_prefs.toml"; }
fs::path analytics_file_path() { return delight_analytics_dir() / "analytics.toml"; }

UxPrefsFile load_ux_prefs_file() { return ux_file().load(); }
AnalyticsFile load_analytics_file() { return goals_file().load(); }

UxPrefsFile ux_prefs() { return ux_file().current(); }
AnalyticsFile analytics_file() { return goals_file().current(); }

void change_ux_prefs(const std::function<void(UxPrefsFile&)>& apply) { ux_file().change(apply); }
void change_analytics_file(const std::function<void(AnalyticsFile&)>& apply) { goals_file().change(apply); }

void save_ux_prefs_file() {
    ux_file().change([](UxPrefsFile&) {});
}
void save_analytics_file() {
    goals_file().change([](AnalyticsFile&) {});
}

void forget_delight_files() {
    ux_file().forget();
    goals_file().forget();
}

}  // namespace qm::analytics

/*
 * Keeps file annotations as one JSON document that is read whole and written whole. with_lock
 * finds the path, takes the file's lock and runs the given work; load_locked, called only inside
 * such work, turns the text into records. Adding and removing load, change and save within a
 * single with_lock call, so nothing gets between their read and their write. Listing holds the
 * lock just for the load and filters its own copy afterwards.
 */
#include "features/productivity/annotations.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "features/productivity/suite_store.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;
namespace {

// white_space_at gives the byte length of the white space at i, 0 when there is none, so a
// multi-byte space is stepped over whole. Empty text counts as blank.
bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8::white_space_at(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Reads the file; the caller holds its lock, so moving a damaged one aside cannot race a save.
AnnotationsFile load_locked(const fs::path& path) {
    std::optional<std::string> text = records::read_store_file(path);
    if (!text) return {};
    // Checked before parsing: text that is not UTF-8 fails here with the file left in place, while
    // a parse failure moves it aside.
    if (!utf8::is_valid(*text)) throw AppError::io("stream did not contain valid UTF-8");
    if (is_blank(*text)) return {};
    try {
        return records::from_json<AnnotationsFile>(*text);
    } catch (const records::ReadError& e) {
        fs::path aside = records::move_aside_invalid(path);
        log::logger("quillmoor_lib::productivity").warn("annotations file does not read ({}); moved to {}", e.what(),
                                                         aside.string());
        throw AppError::json(fmt::format("{}; the file was set aside as {}", e.what(), aside.filename().string()));
    }
}

template <class F>
auto with_lock(F work) {
    fs::path path = annotations_store_path();
    files::FileLock lock = records::lock_store_file(path);
    // The result is built before lock is destroyed, so a load and the save after it stay under one
    // lock.
    return work(path);
}

}  // namespace

fs::path annotations_store_path() {
    fs::path base = state::app_config_dir_ensure();
    fs::path dir = base / "productivity";
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
        fs::path legacy = base / "w9f";
        bool moved = false;
        if (fs::is_directory(legacy, ec)) {
            // Tried only while the new folder does not exist; a failed rename leaves moved false
            // and falls through to creating the folder.
            fs::rename(legacy, dir, ec);
            moved = !ec;
        }
        if (!moved) {
            fs::create_directories(dir, ec);
            // An error is tolerated when the folder is there after all, for example because
            // another process made it in between.
            if (ec && !fs::is_directory(dir)) throw AppError::io_errno(ec.value());
        }
    }
    return dir / "annotations.json";
}

AnnotationsFile annotations_store_load() {
    return with_lock([](const fs::path& path) { return load_locked(path); });
}

FileAnnotation annotation_add(const std::string& repo_path, const std::string& file, std::uint32_t line,
                          const std::string& body) {
    return with_lock([&](const fs::path& path) {
        AnnotationsFile all = load_locked(path);
        FileAnnotation note{uuid::new_v4(), repo_path, file, line, body, suite_now_ms()};
        all.items.push_back(note);
        records::save_json_store(path, all);
        return note;
    });
}

std::vector<FileAnnotation> annotation_list(const std::string& repo_path, const std::optional<std::string>& file) {
    std::vector<FileAnnotation> out;
    for (FileAnnotation& a : annotations_store_load().items)
        if (a.repo_path == repo_path && (!file || a.file == *file)) out.push_back(std::move(a));
    return out;
}

void annotation_remove(const std::string& id) {
    with_lock([&](const fs::path& path) {
        AnnotationsFile all = load_locked(path);
        std::erase_if(all.items, [&](const FileAnnotation& a) { return a.id == id; });
        records::save_json_store(path, all);
        return 0;
    });
}

}  // namespace qm::productivity

/*
 * Stores a snapshot as two sibling files under one id, a ".content" file with the raw text and a
 * ".json" file with its record, and reads them back. Writing and listing derive the folder from
 * the same root text and relative path, so a listing looks where the writer put things; reading by
 * id has neither and searches the tree instead. The record is what makes a snapshot visible, so it
 * is written last. Listing passes over a record it cannot read, while reading one by id reports
 * the failure.
 */
#include "features/ide/local_history.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/files.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/platform/walk.hpp"
#include "core/records/record.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kPrivateFile = 0600;
constexpr std::size_t kMaxSnapshotId = 120;

// The whole file as UTF-8 text. Throws AppError Io.
std::string read_utf8_file(const fs::path& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so a link
    // standing under a snapshot's name is not read through.
    auto bytes = files::read_file(path, O_NOFOLLOW);
    if (!bytes) throw AppError::io_errno(bytes.error());
    if (!utf8::is_valid(*bytes)) throw AppError::io("stream did not contain valid UTF-8");
    return std::move(*bytes);
}

// A private file that must not exist yet, made in the held folder `dir`; a link planted at its
// name is not followed, and a file left half written is removed.
void write_private_file(int dir, const std::string& name, std::string_view bytes) {
    if (auto written = confine::write_new_file_at(dir, name, bytes, kPrivateFile, false); !written)
        throw AppError::io_errno(written.error());
}

// True for a name whose extension (after its last ".", which is not its first character) is
// exactly "json".
bool has_json_extension(std::string_view name) {
    // "a.b.json" passes, since only the last dot counts; ".json" has its dot at 0 and fails, as
    // does "a.JSON", because the comparison is case-sensitive.
    std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

}  // namespace

fs::path ide_local_history_dir() {
    // The configuration folder is asked for only when there is no cache folder, and the error
    // comes only when both are missing.
    auto base = dirs::cache_dir();
    if (!base) base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS cache dir");
    return *base / "quillmoor" / "ide-local-history";
}

IdeLocalHistorySnapshot write_local_history_snapshot(const fs::path& history_root, const fs::path& root,
                                                     std::string_view rel_path, std::string_view content) {
    // This text, not the path itself, goes into the record; the listing compares against the same
    // conversion, so both must go on using it.
    const std::string root_text = path_to_lossy_string(root);
    const fs::path folder = local_history_folder(history_root, root_text, rel_path);
    state::create_folder_all(folder);
    IdeLocalHistorySnapshot snapshot{"snap-" + uuid::new_v4_simple(),
                                     root_text,
                                     std::string(rel_path),
                                     time_text::utc_offset_text(std::chrono::system_clock::now()),
                                     content.size(),
                                     digest::sha256_hex(content)};
    // Both files go into the folder as it was opened, never through a link put in its place.
    files::UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // errno must be read before any other call can change it. The O_PATH descriptor cannot list or
    // read the folder; it only anchors the writes and the unlink below.
    if (!dir.valid()) throw AppError::io_errno(errno);
    // The record is turned into text before either file is created, so a failure here leaves
    // nothing on disk to clean up.
    std::string meta;
    try {
        meta = records::to_json(snapshot, {.pretty = true});
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
    const std::string content_name = snapshot.id + ".content";
    // The content goes first: once the ".json" name can be found, the text it stands for is
    // already complete.
    write_private_file(dir.get(), content_name, content);
    try {
        write_private_file(dir.get(), snapshot.id + ".json", meta);
    } catch (const AppError&) {
        // A content file without its record is never listed: it goes too.
        ::unlinkat(dir.get(), content_name.c_str(), 0);
        // The failure of the record's write is what the caller sees; the result of the clean-up is
        // ignored.
        throw;
    }
    return snapshot;
}

std::vector<IdeLocalHistorySnapshot> list_local_history_snapshots(const fs::path& history_root, const fs::path& root,
                                                                  std::string_view rel_path) {
    const std::string root_text = path_to_lossy_string(root);
    const fs::path folder = local_history_folder(history_root, root_text, rel_path);
    struct stat st {};
    // A folder that cannot be examined counts as a file without history, so a first listing gives
    // an empty result, not an error.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    std::vector<IdeLocalHistorySnapshot> out;
    std::optional<int> failed;
    walk::walk_tree(
        folder.string(), {.max_depth = 1},
        [&](const walk::Entry& e) {
            if (e.depth != 1 || !has_json_extension(e.name)) return walk::Visit::Continue;
            try {
                auto snapshot = records::from_json<IdeLocalHistorySnapshot>(read_utf8_file(e.path));
                // The folder alone does not decide: the record must name this very repository and
                // file to be listed.
                if (snapshot.repo_path == root_text && snapshot.rel_path == rel_path) out.push_back(std::move(snapshot));
            } catch (const AppError&) {
            } catch (const records::ReadError&) {
            }
            return walk::Visit::Continue;
        },
        [&](const walk::Failure& f) {
            // The callback only notes the code; the throw waits until the walk has returned, and
            // the entries gathered so far are then discarded.
            failed = f.code;
            return walk::Visit::Stop;
        });
    if (failed) throw AppError::io_errno(*failed);
    std::stable_sort(out.begin(), out.end(), [](const IdeLocalHistorySnapshot& a, const IdeLocalHistorySnapshot& b) {
        return a.created_at > b.created_at;
    });
    return out;
}

// Only the trimmed form is measured and returned: " snap-1 " gives "snap-1". As "/" and "." are
// refused, an id with a suffix added stays a single file name and cannot lead to another folder.
std::string validate_snapshot_id(std::string_view id) {
    std::string_view trimmed = utf8::trim_white_space(id);
    bool ok = !trimmed.empty() && trimmed.size() <= kMaxSnapshotId;
    for (char c : trimmed)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
    if (!ok) throw AppError::invalid("invalid snapshot_id");
    return std::string(trimmed);
}

IdeLocalHistoryContent read_local_history_snapshot(const fs::path& history_root, std::string_view id_text) {
    const std::string id = validate_snapshot_id(id_text);
    struct stat st {};
    // A missing history folder gives the same message as an unknown id, so callers need not tell a
    // fresh installation apart.
    if (::stat(history_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::invalid(fmt::format("snapshot '{}' not found", id));
    const std::string wanted = id + ".json";
    std::optional<fs::path> meta_path;
    std::optional<AppError> failure;
    walk::walk_tree(
        history_root.string(), {.max_depth = 3},
        [&](const walk::Entry& e) {
            if (e.depth == 3 && e.kind == walk::Kind::File && e.name == wanted) {
                meta_path = e.path;
                return walk::Visit::Stop;
            }
            return walk::Visit::Continue;
        },
        [&](const walk::Failure& f) {
            // An unreadable folder ends the search even if the snapshot might stand in one not yet
            // visited; "not found" is reported only after a walk without failures.
            failure = AppError::walk(
                fmt::format("IO error for operation on {}: {}", utf8::lossy(f.path), os_error_text(f.code)));
            return walk::Visit::Stop;
        });
    if (failure) throw *failure;
    if (!meta_path) throw AppError::invalid(fmt::format("snapshot '{}' not found", id));

    IdeLocalHistoryContent out;
    try {
        // A record that does not parse becomes a Json error here, while an AppError from reading
        // the file passes through unchanged.
        out.snapshot = records::from_json<IdeLocalHistorySnapshot>(read_utf8_file(*meta_path));
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
    // The name is built from the validated id, not from the id inside the record, so what a record
    // holds cannot steer which file is read.
    out.content = read_utf8_file(fs::path(*meta_path).replace_filename(id + ".content"));
    return out;
}

}  // namespace qm::ide

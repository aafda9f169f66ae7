#include "features/sync/restore.hpp"

#include <fcntl.h>

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/sync_config.hpp"
#include "features/sync/transport.hpp"
#include "git/runner.hpp"

namespace qm::sync {
namespace fs = std::filesystem;

std::string restore_file_name(std::string_view key) {
    std::string name = normalize_object_key(key);
    for (char& c : name)
        if (c == '/') c = '_';
    if (name.empty() || name == "." || name == "..")
        throw AppError::invalid(fmt::format("the key '{}' names no file to restore", key));
    return name;
}

std::string restore_clone_folder_name(std::string_view key) {
    std::string_view last = key.substr(key.rfind('/') == std::string_view::npos ? 0 : key.rfind('/') + 1);
    if (last.empty() || last == "." || last == "..") return "restored";
    const std::size_t dot = last.rfind('.');
    std::string_view stem = dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot);
    return fmt::format("{}-restored", stem);
}

namespace {

std::string path_text(const fs::path& p) { return utf8::lossy(p.native()); }

// Removes what an earlier restore left at the clone folder; a symbolic link goes itself, its
// target stays. Failures are left to the clone to report.
void clear_clone_folder(const fs::path& folder) {
    std::error_code ec;
    const auto st = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(st)) return;
    if (fs::is_symlink(st)) {
        fs::remove(folder, ec);
    } else if (fs::is_directory(st)) {
        fs::remove_all(folder, ec);
    }
}

}  // namespace

RestoreResult restore_from_destination(const RestoreRequest& request) {
    const SyncConfig config = load_sync_config();
    const DestinationConfig* dest = nullptr;
    for (const DestinationConfig& d : config.destinations) {
        if (d.id == request.destination_id) {
            dest = &d;
            break;
        }
    }
    if (!dest) throw RestoreFailure(fmt::format("no destination '{}'", request.destination_id));
    // Refused before anything is read: a key that would name the folder itself or its parent.
    const std::string file_name = restore_file_name(request.key);
    std::string bytes;
    {
        auto transport = open_destination_transport(*dest);
        bytes = transport->get(request.key);
    }
    const fs::path target_dir(request.target_dir);
    const fs::path target = target_dir / file_name;
    std::error_code ec;
    fs::create_directories(target_dir, ec);
    if (ec) throw AppError::io(ec.message());
    // O_NOFOLLOW: a symbolic link planted at the file's place does not carry the write elsewhere.
    if (auto w = files::write_file(target, bytes, 0666, O_NOFOLLOW); !w) throw AppError::io_errno(w.error());

    RestoreResult result;
    result.bytes_written = bytes.size();
    result.target_path = path_text(target);
    result.sha256_hex = blob_sha256_hex(bytes);
    if (request.clone_after_restore && request.key.find("/bundle/") != std::string::npos) {
        const fs::path clone = target_dir / restore_clone_folder_name(request.key);
        clear_clone_folder(clone);
        process::Command cmd;
        cmd.program = "git";
        cmd.args = {"clone", "--", target.string(), clone.string()};
        // The checkout reads the user's attributes and ignore files, and would wait on a named
        // pipe there.
        git::refuse_waiting_run(".", cmd.args);
        cmd.env = process::english_messages_env();  // git's words go into the error
        cmd.env["GIT_TERMINAL_PROMPT"] = "0";
        auto run = process::run(cmd);
        if (!run) throw AppError::io_errno(run.error().code);
        if (!run->success()) {
            std::string err = utf8::lossy(run->err);
            throw RestoreFailure(fmt::format("git clone from bundle failed: {}", utf8::trim_white_space(err)));
        }
        result.cloned_path = path_text(clone);
    }
    return result;
}

}  // namespace qm::sync

#include "git/editor_scripts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/env.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"

namespace qm::git {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void refuse(const fs::path& dir, std::string_view why) {
    throw AppError::other(fmt::format(
        "The folder {} for Git's editor scripts {}, so Git was not started. Remove it, or make it your own "
        "folder that nobody else can write to (mode 700).",
        utf8::lossy(dir.string()), why));
}

// The script's path, computed once per process on the first call that succeeds.
class ScriptSlot {
public:
    ScriptSlot(std::string_view file_name, std::string_view content) : file_name_(file_name), content_(content) {}

    std::string path() {
        std::lock_guard lock(mutex_);
        // Kept while the file stands: a cache folder cleared while the program runs must not
        // leave every later Git run pointing at a missing editor.
        struct stat st {};
        if (path_ && ::stat(path_->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return *path_;
        auto dir = editor_scripts_dir();
        if (!dir) {
            throw AppError::other(
                "No private cache folder was found for Git's editor scripts, so Git was not started. Set HOME "
                "or XDG_CACHE_HOME.");
        }
        path_ = utf8::lossy(write_editor_script(*dir, file_name_, content_).string());
        return *path_;
    }

private:
    std::string_view file_name_;
    std::string_view content_;
    std::mutex mutex_;
    std::optional<std::string> path_;
};

// Whether `file` already is the script as write_editor_script leaves it: a regular file of this
// user's, mode 0755 and one link (none shared with a file elsewhere), holding exactly `content`.
// Read through the descriptor it was opened by, which follows no link and waits on no FIFO.
bool stands_written(const fs::path& file, std::string_view content) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                (st.st_mode & 07777) == 0755 && st.st_nlink == 1 &&
                static_cast<std::size_t>(st.st_size) == content.size();
    if (same) {
        // One byte more than the script, so that a file grown since the fstat does not pass.
        std::string bytes(content.size() + 1, '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        same = got == content.size() && std::string_view(bytes).substr(0, got) == content;
    }
    ::close(fd);
    return same;
}

}  // namespace

std::optional<fs::path> editor_scripts_dir() {
    if (auto cache = env::get("XDG_CACHE_HOME")) {
        fs::path p(*cache);
        if (p.is_absolute()) return p / "quillmoor";
    }
    auto home = dirs::home_dir();
    if (!home) return std::nullopt;
    return *home / ".cache" / "quillmoor";
}

void ensure_private_folder(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) throw AppError::io_errno(errno);
        std::error_code ec;
        if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
        if (ec) throw AppError::io_errno(ec.value());
        // 0700 from the start: the folder is never open to others, whatever the umask.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw AppError::io_errno(errno);
        if (::lstat(dir.c_str(), &st) != 0) throw AppError::io_errno(errno);
    }
    if (S_ISLNK(st.st_mode)) refuse(dir, "is a symbolic link");
    if (!S_ISDIR(st.st_mode)) refuse(dir, "is not a folder");
    if (st.st_uid != ::geteuid()) refuse(dir, "belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) refuse(dir, "can be written by other users");
}

fs::path write_editor_script(const fs::path& dir, std::string_view file_name, std::string_view content) {
    ensure_private_folder(dir);
    fs::path file = dir / file_name;
    // A script left by an earlier process as this one would write it is kept: every process that
    // starts git needs one, and writing it anew costs two waits for the disk each time.
    if (stands_written(file, content)) return file;
    // Anything else there, a fresh file renamed into place: a stale or planted file of that name
    // is replaced, never written through.
    records::atomic_replace(file, content, 0755);
    return file;
}

std::string noop_editor_path() {
    static ScriptSlot slot("noop-editor", kNoopEditorScript);
    return slot.path();
}

std::string sequence_editor_path() {
    static ScriptSlot slot("sequence-editor.sh", kSequenceEditorScript);
    return slot.path();
}

std::string reword_editor_path() {
    static ScriptSlot slot("reword-editor.sh", kRewordEditorScript);
    return slot.path();
}

}  // namespace qm::git

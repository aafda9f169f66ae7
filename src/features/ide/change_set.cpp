#include "features/ide/change_set.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ide/atomic_write.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kFlushThreads = 16;

bool exists_unfollowed(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A rename that never replaces what stands at the destination.
bool rename_no_replace(const fs::path& from, const fs::path& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

void ChangeSet::rewrite(fs::path path, std::string rel_path, std::string old_text, std::string new_text, bool had_bom,
                        mode_t mode) {
    steps_.push_back({Kind::Rewrite, std::move(path), std::move(rel_path), {}, {}, std::move(old_text),
                      std::move(new_text), had_bom, mode & 07777});
}

void ChangeSet::create(fs::path path, std::string rel_path, std::string text) {
    steps_.push_back({Kind::Create, std::move(path), std::move(rel_path), {}, {}, {}, std::move(text), false, {}});
}

void ChangeSet::move(fs::path from, std::string from_rel, fs::path to, std::string to_rel) {
    steps_.push_back({Kind::Move, std::move(from), std::move(from_rel), std::move(to), std::move(to_rel), {}, {}, false, {}});
}

std::vector<std::string> ChangeSet::undo(std::size_t done) {
    std::vector<std::string> left;
    for (std::size_t i = done; i-- > 0;) {
        const Step& s = steps_[i];
        try {
            switch (s.kind) {
            case Kind::Rewrite:
                ide_atomic_write(s.path, s.old_text, s.had_bom, s.mode);
                break;
            case Kind::Create:
                if (::unlink(s.path.c_str()) != 0 && errno != ENOENT) left.push_back(s.rel_path);
                break;
            case Kind::Move:
                if (!rename_no_replace(s.to, s.path)) left.push_back(s.to_rel);
                break;
            }
        } catch (const AppError&) {
            left.push_back(s.rel_path);
        }
    }
    // Deepest first; a folder something else was put in meanwhile stays.
    for (auto it = made_folders_.rbegin(); it != made_folders_.rend(); ++it) ::rmdir(it->c_str());
    made_folders_.clear();
    return left;
}

std::vector<std::uint64_t> ChangeSet::apply() {
    // The folders every new file and destination needs, before the first change.
    for (const Step& s : steps_) {
        if (s.kind == Kind::Rewrite) continue;
        const fs::path& target = s.kind == Kind::Move ? s.to : s.path;
        std::vector<fs::path> missing;
        for (fs::path folder = target.parent_path(); !folder.empty() && !exists_unfollowed(folder);
             folder = folder.parent_path()) {
            missing.push_back(folder);
            if (folder == folder.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
                const int code = errno;
                undo(0);
                throw AppError::io_errno(code);
            }
            made_folders_.push_back(*it);
        }
    }

    // Every new text written and flushed beside its file before any file is replaced: a full
    // disk or a write refused fails here, with nothing changed. The flushes run side by side,
    // so that the file system can commit them together; they wait on the disk, not the
    // processor, so more of them run than there are cores.
    std::vector<std::optional<StagedWrite>> staged(steps_.size());
    std::vector<std::optional<AppError>> failures(steps_.size());
    ParallelRunner runner(static_cast<unsigned>(std::clamp<std::size_t>(steps_.size(), 1, kFlushThreads)));
    runner.run(steps_.size(), [&](std::size_t i) {
        const Step& s = steps_[i];
        if (s.kind == Kind::Move) return;
        try {
            staged[i] = stage_atomic_write(s.path, s.new_text, s.had_bom, s.mode);
        } catch (const AppError& e) {
            failures[i] = e;
        } catch (const std::exception& e) {
            failures[i] = AppError::other(e.what());
        }
    });
    auto discard_from = [&](std::size_t first) {
        for (std::size_t k = first; k < staged.size(); ++k)
            if (staged[k]) discard_staged_write(*staged[k]);
    };
    for (const std::optional<AppError>& failed : failures) {
        if (!failed) continue;
        discard_from(0);
        undo(0);
        throw *failed;
    }

    // Then the renames, in order; a failed one puts back everything before it.
    std::vector<std::uint64_t> written;
    written.reserve(steps_.size());
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        try {
            switch (s.kind) {
            case Kind::Rewrite:
                commit_staged_write(*staged[i]);
                break;
            case Kind::Create:
                // Something that appeared since the plan is never written over.
                if (!rename_no_replace(staged[i]->temporary, s.path)) {
                    const int code = errno;
                    discard_staged_write(*staged[i]);
                    if (code == EEXIST) throw AppError::invalid(fmt::format("path '{}' already exists", s.rel_path));
                    throw AppError::io_errno(code);
                }
                break;
            case Kind::Move:
                if (!rename_no_replace(s.path, s.to)) {
                    if (errno == EEXIST) throw AppError::invalid(fmt::format("path '{}' already exists", s.to_rel));
                    throw AppError::io_errno(errno);
                }
                break;
            }
            written.push_back(staged[i] ? staged[i]->bytes : 0);
        } catch (const AppError& failed) {
            discard_from(i + 1);
            std::vector<std::string> left = undo(i);
            if (left.empty()) throw;
            throw AppError::other(fmt::format("{}; not undone: {}", failed.text(), joined(left)));
        }
    }
    made_folders_.clear();
    return written;
}

}  // namespace qm::ide

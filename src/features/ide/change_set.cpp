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

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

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
        const fs::path& target = s.kind == Kind::Move ? s.to : s.path;
        if (s.kind == Kind::Rewrite) continue;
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

    std::vector<std::uint64_t> written;
    written.reserve(steps_.size());
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        try {
            switch (s.kind) {
            case Kind::Rewrite:
                written.push_back(ide_atomic_write(s.path, s.new_text, s.had_bom, s.mode));
                break;
            case Kind::Create:
                // Something that appeared since the plan is never written over.
                if (exists_unfollowed(s.path))
                    throw AppError::invalid(fmt::format("path '{}' already exists", s.rel_path));
                written.push_back(ide_atomic_write(s.path, s.new_text, false, std::nullopt));
                break;
            case Kind::Move:
                if (!rename_no_replace(s.path, s.to)) {
                    if (errno == EEXIST) throw AppError::invalid(fmt::format("path '{}' already exists", s.to_rel));
                    throw AppError::io_errno(errno);
                }
                written.push_back(0);
                break;
            }
        } catch (const AppError& failed) {
            std::vector<std::string> left = undo(i);
            if (left.empty()) throw;
            throw AppError::other(fmt::format("{}; not undone: {}", failed.text(), joined(left)));
        }
    }
    made_folders_.clear();
    return written;
}

}  // namespace qm::ide

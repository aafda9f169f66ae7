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

// A rename between two held folders that never replaces what stands at the destination.
bool rename_no_replace(const confine::Landing& from, const confine::Landing& to) {
    return ::renameat2(from.parent.get(), from.leaf.c_str(), to.parent.get(), to.leaf.c_str(), RENAME_NOREPLACE) == 0;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

void ChangeSet::rewrite(const ResolvedRepoEntry& file, std::string old_text, std::string new_text, bool had_bom,
                        mode_t mode) {
    steps_.push_back({Kind::Rewrite, file.landing, file.rel_path, {}, {}, std::move(old_text), std::move(new_text),
                      had_bom, mode & 07777});
}

void ChangeSet::rewrite(const ResolvedRepoPath& file, std::string old_text, std::string new_text, bool had_bom,
                        mode_t mode) {
    steps_.push_back({Kind::Rewrite, file.landing, file.rel_path, {}, {}, std::move(old_text), std::move(new_text),
                      had_bom, mode & 07777});
}

void ChangeSet::create(const ResolvedRepoPath& file, std::string text) {
    steps_.push_back({Kind::Create, file.landing, file.rel_path, {}, {}, {}, std::move(text), false, {}});
}

void ChangeSet::move(const ResolvedRepoEntry& from, const ResolvedRepoPath& to) {
    steps_.push_back({Kind::Move, from.landing, from.rel_path, to.landing, to.rel_path, {}, {}, false, {}});
}

std::vector<std::string> ChangeSet::undo(std::size_t done) {
    std::vector<std::string> left;
    for (std::size_t i = done; i-- > 0;) {
        const Step& s = steps_[i];
        try {
            switch (s.kind) {
            case Kind::Rewrite:
                ide_atomic_write(*s.at, s.old_text, s.had_bom, s.mode);
                break;
            case Kind::Create:
                if (::unlinkat(s.at->parent.get(), s.at->leaf.c_str(), 0) != 0 && errno != ENOENT)
                    left.push_back(s.rel_path);
                break;
            case Kind::Move:
                if (!rename_no_replace(*s.to, *s.at)) left.push_back(s.to_rel);
                break;
            }
        } catch (const AppError&) {
            left.push_back(s.rel_path);
        }
    }
    // Deepest first; a folder something else was put in meanwhile stays.
    confine::remove_made_folders(made_folders_);
    return left;
}

std::vector<std::uint64_t> ChangeSet::apply() {
    // The folders every new file and destination needs, before the first change.
    // They are made under the folders the gate held, one name at a time.
    for (Step& s : steps_) {
        if (s.kind == Kind::Rewrite) continue;
        confine::Landing& target = s.kind == Kind::Move ? *s.to : *s.at;
        if (auto made = confine::make_parent_folders(target, 0777, &made_folders_); !made) {
            undo(0);
            throw AppError::io_errno(made.error());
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
            staged[i] = stage_atomic_write(*s.at, s.new_text, s.had_bom, s.mode);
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
                if (!commit_staged_create(*staged[i])) {
                    const int code = errno;
                    if (code == EEXIST) throw AppError::invalid(fmt::format("path '{}' already exists", s.rel_path));
                    throw AppError::io_errno(code);
                }
                break;
            case Kind::Move:
                if (!rename_no_replace(*s.at, *s.to)) {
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

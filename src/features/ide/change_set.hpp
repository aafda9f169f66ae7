#pragma once
// A change to several files of a repository, planned in full before anything is touched and
// then carried out as a whole: every new text is built and every check made by the caller
// first; the folders new files need are made, and every new text is written and flushed beside
// its file, before the first change; the steps then take effect in order, one rename each, and
// when one fails every step before it is undone (rewritten files get their old bytes back,
// created files are removed with the folders made for them, moves are reversed), so a failure
// never leaves a half-changed tree. Each single write is atomic (atomic_write.hpp). Every step
// acts through the folders the path gate held for its paths (the entries' landings): a folder
// swapped for a link after the check carries no write, rename or removal elsewhere.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/confine.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide {

class ChangeSet {
public:
    // Replaces an existing file's text; `old_text`, `had_bom` and `mode` are what it holds now,
    // put back when a later step fails. The new text keeps the byte-order mark and the bits.
    void rewrite(const ResolvedRepoEntry& file, std::string old_text, std::string new_text, bool had_bom, mode_t mode);
    void rewrite(const ResolvedRepoPath& file, std::string old_text, std::string new_text, bool had_bom, mode_t mode);
    // A new file, never written over an existing entry; its missing folders are made first.
    void create(const ResolvedRepoPath& file, std::string text);
    // One rename of a file or folder, never over an existing entry.
    void move(const ResolvedRepoEntry& from, const ResolvedRepoPath& to);

    // Carries out every step in order; returns each step's bytes written (0 for a move).
    // Throws the failing step's error after everything before it was undone (a folder that
    // could not be made or a text that could not be written fails before any change; AppError
    // Invalid "path '{}' already exists" for an entry that appeared where a file is created or
    // moved to); when something could not be undone,
    // AppError Other "{error}; not undone: {paths}" naming what still holds the change.
    std::vector<std::uint64_t> apply();

    bool empty() const { return steps_.empty(); }

private:
    enum class Kind { Rewrite, Create, Move };
    struct Step {
        Kind kind;
        std::shared_ptr<confine::Landing> at;  // the file written, or the move's source
        std::string rel_path;
        std::shared_ptr<confine::Landing> to;  // a move's destination
        std::string to_rel;
        std::string old_text;
        std::string new_text;
        bool had_bom = false;
        std::optional<mode_t> mode;
    };
    // Undoes the first `done` steps in reverse and removes the folders made; the relative
    // paths of what could not be put back.
    std::vector<std::string> undo(std::size_t done);

    std::vector<Step> steps_;
    std::vector<confine::MadeFolder> made_folders_;  // in the order they were made
};

}  // namespace qm::ide

#pragma once
// Who last changed each line of a committed file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/model/history.hpp"

namespace qm::git {

// The blame of `file` (relative to the working tree, "/" as separator) as of the commit that
// `revspec` names (trimmed; none or blank means HEAD): one BlameLine per line of the file in that
// commit, in line order, numbered from 1. Only committed content counts: the index and the
// working tree play no part. A line that ends in "\r\n" keeps its "\r"; the empty piece after a
// final "\n" is no line. Each line goes to the commit that plain `git blame` names (no -w, -M or
// -C): a line is followed through every parent whose version of the file keeps it, and through a
// file renamed in a parent; a line that no parent holds belongs to the commit.
// A blocking call: run it on the blocking pool.
// A parent commit that cannot be read (a shallow clone's boundary) is passed over: its child keeps
// the lines.
// Throws AppError: RepoNotFound or Git from opening, Git for a revision that names no commit, a
// repository without commits, a file that is not in the commit or a version of it (or a tree the
// search for a rename needs) that cannot be read, Invalid for a path holding a NUL character.
std::vector<BlameLine> blame_file(const std::string& repo_path, const std::string& file,
                                  const std::optional<std::string>& revspec);

// Where one line of a blamed file came from: the commit that last changed it, the file's path in
// that commit (it differs from the blamed path where the file was renamed since) and the line's
// number there, from 1.
struct BlameOrigin {
    std::string commit_oid;
    std::string path;
    std::uint32_t line_number = 0;

    bool operator==(const BlameOrigin&) const = default;
};

// The origin of every line of the file, in line order; the same walk, arguments and failures as
// blame_file.
std::vector<BlameOrigin> blame_origins(const std::string& repo_path, const std::string& file,
                                       const std::optional<std::string>& revspec);

}  // namespace qm::git

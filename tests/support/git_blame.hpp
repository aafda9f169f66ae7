#pragma once
// What `git blame --porcelain` says of each line of a file, in the engine's BlameOrigin terms.
#include <map>
#include <string>
#include <vector>

#include "git/blame.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::test {

// Each line's commit, the file's path there and the line's number there, at revision `rev`.
inline std::vector<git::BlameOrigin> git_origins(const GitRepo& repo, const std::string& rev, const std::string& file) {
    std::string text = repo.git({"blame", "--porcelain", rev, "--", file});
    std::vector<git::BlameOrigin> lines;
    git::BlameOrigin current;
    // The file name comes with a commit's first group, and with every group of a commit that
    // holds lines under more than one path.
    std::map<std::string, std::string> paths;
    for (const std::string& line : split(text, '\n')) {
        if (line.starts_with("\t")) {
            current.path = paths[current.commit_oid];
            lines.push_back(current);
        } else if (line.size() > 41 && line[40] == ' ' && line.find_first_not_of("0123456789abcdef") == 40) {
            current.commit_oid = line.substr(0, 40);
            current.line_number = static_cast<std::uint32_t>(std::stoul(line.substr(41, line.find(' ', 41) - 41)));
        } else if (line.starts_with("filename ")) {
            paths[current.commit_oid] = line.substr(9);
        }
    }
    return lines;
}

}  // namespace qm::test

#pragma once
// What a folder holds, entry by entry and without following a link, for tests that compare a
// work tree the program wrote with the one git wrote on an identical copy, and that check nothing
// was written beyond a link (a folder outside, the Git folder's hooks).
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

// Relative path -> "dir", "link -> <target>", "file <mode bits> <content>" (or "other"), Git's
// folder left out when `skip_git`.
inline std::map<std::string, std::string> tree_shape(const std::filesystem::path& root, bool skip_git = true) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> shape;
    if (!fs::exists(fs::symlink_status(root))) return shape;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), root);
        if (skip_git && rel.begin()->string() == ".git") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string what;
        if (S_ISDIR(st.st_mode)) what = "dir";
        else if (S_ISLNK(st.st_mode)) what = "link -> " + fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            what = "file " + std::to_string(st.st_mode & 0111 ? 755 : 644) + " " + read_file(it->path());
        else what = "other";
        shape[rel.string()] = what;
    }
    return shape;
}

// A copy of `from` at `to` with every file, link and mode as it is (`cp -a`), for git to work on
// while the program works on the original.
inline void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
    const CommandResult r = run_command({"cp", "-a", from.string(), to.string()});
    if (r.exit_code != 0) throw std::runtime_error("cp -a failed: " + r.err);
}

// The index of the repository at `repo` as git lists it with each entry's stage and marks
// (`ls-files -s -t`, `ls-files -v`) and, of `ls-files --debug`, each entry's recorded size and
// flags (the times and file identities differ between copies and are left out).
inline std::vector<std::string> index_marks(const std::filesystem::path& repo) {
    std::string sizes;
    const std::string debug = run_command({"git", "ls-files", "-s", "--debug"}, repo).out;
    for (std::size_t at = 0; at < debug.size();) {
        std::size_t end = debug.find('\n', at);
        if (end == std::string::npos) end = debug.size();
        const std::string line = debug.substr(at, end - at);
        if (line.find("flags: ") != std::string::npos) sizes += line + "\n";
        at = end + 1;
    }
    return {run_command({"git", "ls-files", "-s", "-t"}, repo).out, run_command({"git", "ls-files", "-v"}, repo).out, sizes};
}

// The version of the index file `file` and the four-letter tag of each extension it holds, in the
// file's order ("3 TREE sdir"): what git wrote beside the entries, which the listings above do not
// show. With `contents`, each tag is followed by its extension's bytes (for one that holds no
// times, as the cache of trees).
inline std::string index_file_extensions(const std::filesystem::path& file, bool contents = false) {
    const std::string bytes = read_file(file);
    const auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return v;
    };
    if (bytes.size() < 12 + 20 || bytes.compare(0, 4, "DIRC") != 0) return "not an index";
    const std::uint32_t version = be32(4), count = be32(8);
    std::size_t at = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t start = at;
        const unsigned flags = static_cast<unsigned char>(bytes.at(at + 60)) << 8 | static_cast<unsigned char>(bytes.at(at + 61));
        at += 62 + ((flags & 0x4000) ? 2 : 0);
        if (version == 4) {
            while (static_cast<unsigned char>(bytes.at(at)) & 0x80) ++at;  // the part of the last path dropped
            at = bytes.find('\0', at + 1) + 1;
        } else {
            at = bytes.find('\0', at);
            at = start + ((at - start) / 8 + 1) * 8;
        }
    }
    std::string said = std::to_string(version);
    while (at + 8 <= bytes.size() - 20) {
        said += " " + bytes.substr(at, 4);
        if (contents) {
            // The cache of trees shown entry by entry: "<path> <entries> <subtrees> <id>".
            const std::string ext = bytes.substr(at + 8, be32(at + 4));
            if (bytes.compare(at, 4, "TREE") != 0) {
                said += "[" + ext + "]";
            } else {
                for (std::size_t in = 0; in < ext.size();) {
                    const std::size_t nul = ext.find('\0', in), nl = ext.find('\n', nul);
                    if (nul == std::string::npos || nl == std::string::npos) break;
                    const std::string counts = ext.substr(nul + 1, nl - nul - 1);
                    said += " [" + ext.substr(in, nul - in) + " " + counts;
                    in = nl + 1;
                    if (!counts.starts_with('-')) {
                        static constexpr char kHex[] = "0123456789abcdef";
                        said += " ";
                        for (std::size_t i = 0; i < 20 && in + i < ext.size(); ++i) {
                            const unsigned char c = static_cast<unsigned char>(ext[in + i]);
                            said += kHex[c >> 4];
                            said += kHex[c & 15];
                        }
                        in += 20;
                    }
                    said += "]";
                }
            }
        }
        at += 8 + be32(at + 4);
    }
    return said;
}

// index_file_extensions of the index of the repository at `repo`.
inline std::string index_extensions(const std::filesystem::path& repo) { return index_file_extensions(repo / ".git/index"); }

}  // namespace qm::test

#pragma once
// What tests read back of the files and folders the program made: their permission bits and the
// names in a folder.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::test {

// The permission bits of what `path` names, through symbolic links; `bits` picks which (07777
// keeps the set-id and sticky bits). 0 when nothing is there.
inline mode_t mode_of(const std::filesystem::path& path, mode_t bits = 07777) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & bits;
}

// The same where something must be there: a missing file fails the test.
inline mode_t expect_mode_of(const std::filesystem::path& path, mode_t bits = 07777) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & bits;
}

// The permission bits of a symbolic link itself rather than of what it points to (of the file
// for anything else); a missing one fails the test.
inline mode_t expect_link_mode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace qm::test

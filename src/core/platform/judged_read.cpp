#include "core/platform/judged_read.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qm::confine {

std::expected<files::UniqueFd, int> open_judged_beneath(const std::filesystem::path& root, std::string_view rel,
                                                        NormalizeRules rules, bool git_folder_too) {
    auto normalised = normalize_relative(rel, rules);
    if (!normalised) return std::unexpected(normalised.error() == RelRefusal::Empty ? EISDIR : EXDEV);
    auto landed = land_beneath(root, *normalised);
    if (!landed) return std::unexpected(landed.error());
    if (landed->escapes) return std::unexpected(EXDEV);
    if (landed->git_folder && !git_folder_too) return std::unexpected(EACCES);
    return open_judged_file(*landed);
}

std::expected<std::string, int> read_judged_beneath(const std::filesystem::path& root, std::string_view rel,
                                                    std::uint64_t limit, NormalizeRules rules, bool git_folder_too) {
    auto opened = open_judged_beneath(root, rel, rules, git_folder_too);
    if (!opened) return std::unexpected(opened.error());
    const int fd = opened->get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno);
    const std::uint64_t want = limit == UINT64_MAX ? limit : limit + 1;
    std::string out;
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, static_cast<std::uint64_t>(st.st_size) + 1)));
    std::size_t have = 0;
    while (have < want) {
        if (have == out.size()) out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, have * 2 + 4096)));
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return out;
}

}  // namespace qm::confine

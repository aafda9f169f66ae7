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
    return files::read_open_file(opened->get(), limit);
}

}  // namespace qm::confine

#pragma once
// The navigable findings an add-on returns are untrusted: each must name a repository the
// invocation read, a safe path to a regular file inside it reached without any symbolic link,
// a real line and column and bounded texts. Checked findings come back naming their repository
// by its label.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "features/addons/invocation_records.hpp"
#include "features/addons/registry/repository_reads.hpp"

namespace qm::addons {

inline constexpr std::size_t kResultLocationLimit = 500;
inline constexpr std::size_t kLocationTextLimit = 500;

struct ScopedRepository {
    std::filesystem::path path;
    std::string label;
};

// The repositories an invocation read: the saved ones of a fleet source, or the selected one.
struct LocationScope {
    std::vector<ScopedRepository> saved;
    std::optional<std::filesystem::path> selected_path;
    std::optional<std::string> selected_label;
};

// The canonical path of the file the location points to in the repository expected to carry
// `label`.
std::expected<std::filesystem::path, SourceReadError> resolve_result_location(const std::filesystem::path& repository,
                                                                               std::string_view label,
                                                                               const SourceLocation& location);

// The result with every location checked and naming its repository's label; the first failure
// otherwise, with no partial result.
std::expected<CommandResult, SourceReadError> validate_result_locations(CommandResult result, const LocationScope& scope);

}  // namespace qm::addons

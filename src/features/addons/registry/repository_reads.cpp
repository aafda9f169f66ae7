/*
 * Provides the repository reader for a build that has none: it ignores its arguments, touches no
 * files and answers each read with a fixed error. Callers hold it through the RepositoryReads
 * interface, so they handle it like a failed read.
 */
#include "features/addons/registry/repository_reads.hpp"

namespace qm::addons {
namespace {

// It has no state and keeps the base class's empty forget_fleet_reads, since nothing is remembered
// between reads.
class UnavailableRepositoryReads final : public RepositoryReads {
public:
    std::expected<WorkspaceReadResult, SourceReadError> read_workspace_source(const std::filesystem::path&,
                                                                             const WorkspaceSource&,
                                                                             const WorkspaceReadLimits&) const override {
        // The sentence comes first and the code second, following the member order of
        // SourceReadError; both are strings, so a swap would still compile.
        return std::unexpected(SourceReadError{"Repository files cannot be read for add-ons in this build.",
                                               "workspace_unavailable"});
    }
    std::expected<ChangedReadResult, SourceReadError> read_changed_source(const std::filesystem::path&,
                                                                         const ChangedSource&,
                                                                         std::size_t) const override {
        return std::unexpected(SourceReadError{"Changed files cannot be read for add-ons in this build.",
                                               "changed_unavailable"});
    }
    std::expected<FleetReadResult, SourceReadError> read_fleet_source(std::string_view, std::string_view,
                                                                     const FleetSource&) const override {
        return std::unexpected(SourceReadError{"Saved repositories cannot be read for add-ons in this build.",
                                               "fleet_unavailable"});
    }
};

}  // namespace

std::shared_ptr<const RepositoryReads> unavailable_repository_reads() {
    // Created on the first call, with initialisation that is thread-safe in C++; callers then
    // share this one object.
    static const auto reads = std::make_shared<UnavailableRepositoryReads>();
    return reads;
}

}  // namespace qm::addons

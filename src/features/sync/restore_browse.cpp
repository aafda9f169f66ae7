#include "features/sync/restore_browse.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/engines.hpp"
#include "features/sync/sync_config.hpp"

namespace qm::sync {
namespace {

std::string filter_of(const RestoreBrowseRequest& request) {
    if (!request.repo_filter) return {};
    return utf8::to_lower(utf8::trim_white_space(*request.repo_filter));
}

}  // namespace

std::size_t restore_scan_limit(const RestoreBrowseRequest& request) {
    std::uint64_t scan = request.scan_limit.value_or(2000);
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(scan, 1, 50'000));
}

std::size_t restore_per_repo_limit(const RestoreBrowseRequest& request) {
    std::uint32_t limit = request.per_repo_limit.value_or(25);
    return static_cast<std::size_t>(std::clamp<std::uint32_t>(limit, 1, 500));
}

std::vector<RestoreBrowseGroup> browse_restore_candidates(const SyncConfig& config,
                                                          const std::vector<ManifestEntry>& entries,
                                                          const RestoreBrowseRequest& request) {
    const std::string filter = filter_of(request);
    const std::size_t per_repo = restore_per_repo_limit(request);

    std::map<std::string, std::vector<RestoreCandidate>> by_repo;
    for (const auto& entry : entries) {
        if (!entry.ok || !engine_is_blob_producer(entry.engine)) continue;
        if (!filter.empty() && utf8::to_lower(entry.repo_path).find(filter) == std::string::npos) continue;
        RestoreCandidate c;
        c.ts = entry.ts;
        c.repo_path = entry.repo_path;
        c.destination_id = entry.destination_id;
        c.engine = entry.engine;
        c.key = entry.key;
        c.bytes = entry.bytes;
        c.sha256_hex = entry.sha256_hex;
        auto dest = std::find_if(config.destinations.begin(), config.destinations.end(),
                                 [&](const DestinationConfig& d) { return d.id == entry.destination_id; });
        if (dest != config.destinations.end()) {
            c.destination_kind = std::string(kind_wire_name(dest->kind));
            c.destination_display = dest->display_name;
            c.destination_reachable = true;
        } else {
            c.destination_kind = "?";
            c.destination_display = "(removed)";
            c.destination_reachable = false;
        }
        by_repo[entry.repo_path].push_back(std::move(c));
    }

    std::vector<RestoreBrowseGroup> groups;
    groups.reserve(by_repo.size());
    for (auto& [repo, candidates] : by_repo) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const RestoreCandidate& a, const RestoreCandidate& b) { return a.ts > b.ts; });
        RestoreBrowseGroup group;
        group.repo_path = repo;
        group.snapshot_count = static_cast<std::uint32_t>(
            std::min<std::size_t>(candidates.size(), std::numeric_limits<std::uint32_t>::max()));
        if (candidates.size() > per_repo) candidates.resize(per_repo);
        group.candidates = std::move(candidates);
        groups.push_back(std::move(group));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const RestoreBrowseGroup& a, const RestoreBrowseGroup& b) {
        return a.candidates.front().ts > b.candidates.front().ts;
    });
    return groups;
}

std::vector<RestoreBrowseGroup> restore_browse(const RestoreBrowseRequest& request) {
    auto entries = read_manifest_entries(restore_scan_limit(request));
    SyncConfig config = load_sync_config();
    return browse_restore_candidates(config, entries, request);
}

}  // namespace qm::sync

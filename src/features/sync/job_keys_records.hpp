#pragma once
// Which field of a sync job a key of its sync_jobs.toml table names. The keys come from the
// SyncJob field table itself, so this answer and the reader can never disagree; a key matches
// only when equal byte for byte (no case folding, no alternative spellings), and any other key is
// passed over by the reader, so keys of other program versions never fail the file.
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>

#include "features/sync/jobs_records.hpp"

namespace qm::sync {

// The field's position in declaration order (0 for `id` ... 14 for `template_id`), or none.
inline std::optional<std::size_t> sync_job_field_index(std::string_view key) {
    std::optional<std::size_t> found;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
            ((!found && field.key == key ? void(found = index) : void(), ++index), ...);
        },
        records::record_def<SyncJob>.fields);
    return found;
}

}  // namespace qm::sync

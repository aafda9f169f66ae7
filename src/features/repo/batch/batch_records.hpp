#pragma once
// The body of the bridge's "/run_batch": the batch operation and, optionally, the repositories
// to apply it to (absent: no list was given, and the route decides). Also accepted as an array of
// the operation and the optional list.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/repo/batch/batch_op_records.hpp"

namespace qm::repo_batch {

struct RunBatchBody {
    BatchOp op;
    std::optional<std::vector<std::string>> paths;

    bool operator==(const RunBatchBody&) const = default;
};

constexpr auto record_fields(const RunBatchBody*) {
    using namespace records;
    return record<RunBatchBody>("RunBatchBody", req("op", &RunBatchBody::op), opt("paths", &RunBatchBody::paths))
        .settings_rules();  // the array form may leave the optional list off its end
}

}  // namespace qm::repo_batch

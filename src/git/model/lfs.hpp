#pragma once
// The repository data model's large-file statistics record: counts and sizes by file extension.
// Written forms and value rules as in git/model/commit.hpp.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::git {

// One file extension in the large-file statistics.
struct LfsExtStat {
    std::string ext;
    std::uint64_t count = 0;
    std::uint64_t size_bytes = 0;

    bool operator==(const LfsExtStat&) const = default;
};

constexpr auto record_fields(const LfsExtStat*) {
    using namespace records;
    return record<LfsExtStat>("LfsExtStat",
                              req("ext", &LfsExtStat::ext),
                              req("count", &LfsExtStat::count),
                              req("size_bytes", &LfsExtStat::size_bytes));
}

}  // namespace qm::git

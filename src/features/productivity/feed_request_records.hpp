#pragma once
// The requests of the activity feed and of the standup and end-of-day views, read alike from a
// command's "req" argument and from the bridge's body. Counts left out are 0 (the views' own
// defaults apply then); null is not a count.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct ActivityFeedReq {
    std::uint32_t hours = 0;
    std::uint64_t limit = 0;

    bool operator==(const ActivityFeedReq&) const = default;
};

constexpr auto record_fields(const ActivityFeedReq*) {
    using namespace records;
    return record<ActivityFeedReq>("ActivityFeedReq",
                                   def("hours", &ActivityFeedReq::hours),
                                   def("limit", &ActivityFeedReq::limit))
        .settings_rules();
}

struct StandupReq {
    std::uint32_t hours = 0;
    std::optional<std::string> author;  // none: every author

    bool operator==(const StandupReq&) const = default;
};

constexpr auto record_fields(const StandupReq*) {
    using namespace records;
    return record<StandupReq>("StandupReq", def("hours", &StandupReq::hours), opt("author", &StandupReq::author))
        .settings_rules();
}

}  // namespace qm::productivity

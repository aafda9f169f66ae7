#pragma once
// Ready-made S3-compatible bucket settings offered when a cloud destination is added.
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::backup {

struct CloudBucketPreset {
    std::string id;
    std::string display;
    std::string kind;
    std::string endpoint;
    std::string region;
    std::string notes;

    bool operator==(const CloudBucketPreset&) const = default;
};

constexpr auto record_fields(const CloudBucketPreset*) {
    using namespace records;
    using R = CloudBucketPreset;
    return record<R>("CloudBucketPreset",
                     req("id", &R::id),
                     req("display", &R::display),
                     req("kind", &R::kind),
                     req("endpoint", &R::endpoint),
                     req("region", &R::region),
                     req("notes", &R::notes));
}

// One preset per region of the provider, its default region first.
std::vector<CloudBucketPreset> cloud_bucket_presets();

}  // namespace qm::backup

#include "features/backup/bucket_presets.hpp"

#include <fmt/core.h>

namespace qm::backup {
namespace {

struct RegionHost {
    const char* region;
    const char* host;
};

// The default region is served by the provider's host without a region in its name.
constexpr RegionHost kRegions[] = {
    {"us-east-1", "s3.wasabisys.com"},
    {"us-east-2", "s3.us-east-2.wasabisys.com"},
    {"us-west-1", "s3.us-west-1.wasabisys.com"},
    {"eu-central-1", "s3.eu-central-1.wasabisys.com"},
    {"ap-northeast-1", "s3.ap-northeast-1.wasabisys.com"},
};

}  // namespace

std::vector<CloudBucketPreset> cloud_bucket_presets() {
    std::vector<CloudBucketPreset> out;
    for (const RegionHost& r : kRegions) {
        // The endpoint is what the S3 transport takes: the service's host (it puts the bucket in
        // front and always speaks https).
        out.push_back({fmt::format("wasabi:{}", r.region), fmt::format("Wasabi ({})", r.region), "wasabi", r.host, r.region,
                       "S3-compatible. Use bucket access key + secret."});
    }
    return out;
}

}  // namespace qm::backup

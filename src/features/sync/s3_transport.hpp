#pragma once
// The transport of the S3-compatible kinds (Amazon S3, Backblaze B2, Cloudflare R2, Wasabi):
// one signed HTTPS request per operation, virtual-hosted addressing (the bucket is in the host,
// never in the path), the whole object in memory.
#include <string>
#include <string_view>
#include <utility>

#include "features/sync/transport.hpp"

namespace qm::sync {

// (host, region): the record's region whenever it is set (even empty), else the kind's default;
// the record's endpoint as the host whenever it is set, else the kind's own host. An endpoint is
// a service host (an R2 account's, a provider's regional host such as "s3.wasabisys.com"): the
// bucket goes in front of it unless it is there already, as the bucket is always in the host.
std::pair<std::string, std::string> s3_endpoint_for(const DestinationConfig& config);

// Why an S3 endpoint cannot be used, nothing when it can: the endpoint is a host (and port), so an
// address with a scheme in front is refused with a text saying so.
std::optional<std::string> s3_endpoint_problem(std::string_view endpoint);

// The request path of a key under the record's prefix, beginning with "/", percent-encoded
// (everything but A-Z a-z 0-9 - _ . ~ and "/").
std::string s3_object_path(const DestinationConfig& config, std::string_view key);

class S3Transport final : public DestinationTransport {
public:
    S3Transport(DestinationConfig config, std::string access_key_id, std::string secret_access_key)
        : DestinationTransport(std::move(config)),
          access_key_id_(std::move(access_key_id)),
          secret_access_key_(std::move(secret_access_key)) {}

    // HEAD on the bucket's host. Reachable means a real answer below 500 other than 401 and 403:
    // a refused credential is a failure of the destination, not a sign that it works.
    bool test() override;
    StoredObject put(std::string_view key, std::string_view bytes) override;
    std::string get(std::string_view key) override;

private:
    std::string access_key_id_;
    std::string secret_access_key_;
};

}  // namespace qm::sync

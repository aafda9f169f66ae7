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
// the record's endpoint taken verbatim as the host whenever it is set, else the kind's own host.
// An R2 endpoint is its account's: the bucket goes in front of it unless it is there already.
std::pair<std::string, std::string> s3_endpoint_for(const DestinationConfig& config);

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

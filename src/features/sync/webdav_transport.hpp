#pragma once
// The WebDAV transport: Basic authentication, parent collections made with MKCOL (their outcome
// ignored) before one PUT, the whole object in memory. One stall limit holds for a whole put: a
// request that stalls (the server accepts and stays silent) ends the put at once, so a silent
// server costs one limit, not one per request.
#include <string>
#include <string_view>
#include <utility>

#include "features/sync/transport.hpp"

namespace qm::sync {

// Refuses (AppError Invalid) a base URL that is not https, except plain http to this computer
// (127.0.0.1, ::1, localhost): Basic credentials must not cross a network in the clear.
void check_webdav_base_url(std::string_view base_url);

class WebDavTransport final : public DestinationTransport {
public:
    // `base_url` has no trailing "/" and has passed check_webdav_base_url.
    WebDavTransport(DestinationConfig config, std::string base_url, std::string username, std::string password,
                    std::chrono::seconds stall_limit = kObjectStallLimit);

    // The object's URL: "{base}/{prefix}/{key}" (or "{base}/{key}" without a prefix).
    std::string object_url(std::string_view key) const;

    // PROPFIND (depth 0) on the base URL: true for any 2xx answer.
    bool test() override;
    StoredObject put(std::string_view key, std::string_view bytes) override;
    std::string get(std::string_view key) override;

private:
    std::string base_url_;
    std::string username_;
    std::string password_;
    std::chrono::seconds stall_limit_;
};

}  // namespace qm::sync

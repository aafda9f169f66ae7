/*
 * Carries out object storage operations as single signed requests. Each S3Transport method goes
 * through signed_request, which takes host and region from s3_endpoint_for, hashes the body, has
 * the request signed and copies the signed headers into an HTTP request. put and get turn failures
 * into AppError with the operation named in the text, while test reduces them to false.
 */
#include "features/sync/s3_transport.hpp"

#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/http_status.hpp"
#include "features/sync/s3_sign.hpp"

namespace qm::sync {

namespace {

struct KindDefaults {
    const char* region;
    const char* domain;
    bool region_in_host;
};

// Kinds without a case of their own get the Amazon values. region_in_host is false where the host
// name carries no region; the region then matters only to the signature.
KindDefaults defaults_for(DestinationKind kind) {
    switch (kind) {
    case DestinationKind::backblaze_b2: return {"us-west-002", "backblazeb2.com", true};
    case DestinationKind::cloudflare_r2: return {"auto", "r2.cloudflarestorage.com", false};
    case DestinationKind::wasabi: return {"us-east-1", "wasabisys.com", true};
    default: return {"us-east-1", "amazonaws.com", true};
    }
}

http::Request signed_request(const DestinationConfig& config, const std::string& key_id, const std::string& secret,
                             std::string_view method, const std::string& path, std::string_view body) {
    // SigV4Request holds string views, so host, region and digest are named locals that outlive
    // the signing call; temporaries in their place would leave the views dangling.
    auto [host, region] = s3_endpoint_for(config);
    const std::string digest = payload_sha256_hex(body);
    SigV4Request sr{key_id, secret, region, "s3", method, host, path, "", digest, {}};
    auto signed_req = sigv4_authorization(sr);
    http::Request req;
    req.method = std::string(method);
    req.url = std::move(signed_req.url);
    for (auto& [n, v] : signed_req.headers) req.headers.push_back({std::move(n), std::move(v)});
    req.body = std::string(body);
    set_object_request_limits(req);
    return req;
}

}  // namespace

// With bucket "photos", kind backblaze_b2 and neither region nor endpoint set, the host is
// "photos.s3.us-west-002.backblazeb2.com". The region is returned even when an endpoint decides
// the host, because it is still part of the signature's scope.
std::pair<std::string, std::string> s3_endpoint_for(const DestinationConfig& config) {
    const auto d = defaults_for(config.kind);
    std::string region = config.region ? *config.region : d.region;
    std::string host;
    // The dot belongs to the test: for bucket "photos", an endpoint beginning "photos-eu." is
    // still a service host and gets the bucket in front, while one beginning "photos." is kept.
    if (config.endpoint && !config.endpoint->starts_with(config.bucket_or_path + ".") &&
        *config.endpoint != config.bucket_or_path)
        // A service's host (R2's account host "{account_id}.r2.cloudflarestorage.com" as the form
        // offers it, a preset's regional host): the bucket's own host is the bucket in front of it.
        host = fmt::format("{}.{}", config.bucket_or_path, *config.endpoint);
    else if (config.endpoint)
        host = *config.endpoint;
    else if (d.region_in_host)
        host = fmt::format("{}.s3.{}.{}", config.bucket_or_path, region, d.domain);
    else
        host = fmt::format("{}.{}", config.bucket_or_path, d.domain);
    return {std::move(host), std::move(region)};
}

std::optional<std::string> s3_endpoint_problem(std::string_view endpoint) {
    // A single slash is enough for refusal, even a trailing one; a port passes.
    if (endpoint.find("://") == std::string_view::npos && endpoint.find('/') == std::string_view::npos)
        return std::nullopt;
    return "The S3 endpoint is a host name such as s3.wasabisys.com, without the https scheme or a path: edit the "
           "destination's endpoint.";
}

std::string s3_object_path(const DestinationConfig& config, std::string_view key) {
    // The same text is the request's path and the canonical path that is signed.
    return percent_encode_path("/" + prefixed_object_path(config.prefix, key));
}

bool S3Transport::test() {
    try {
        // The path is "/" without the record's prefix, so the question is about the bucket and not
        // about an object.
        auto req = signed_request(config_, access_key_id_, secret_access_key_, "HEAD", "/", "");
        const auto resp = http::Client().send(req);
        // A 404 still counts as reachable; 403 and 503 do not.
        return resp.status > 0 && resp.status < 500 && resp.status != 401 && resp.status != 403;
    } catch (const AppError&) {
        return false;
    }
}

StoredObject S3Transport::put(std::string_view key, std::string_view bytes) {
    auto req = signed_request(config_, access_key_id_, secret_access_key_, "PUT", s3_object_path(config_, key), bytes);
    http::Response resp;
    try {
        resp = http::Client().send(req);
    } catch (const AppError& e) {
        // Rethrown as Other, whatever kind the client raised, with the operation in front of its
        // text.
        throw AppError::other(fmt::format("s3 PUT: {}", e.text()));
    }
    // A redirect status that reaches this line is a failure too: only 2xx lets the stored object
    // be reported.
    if (resp.status < 200 || resp.status > 299)
        throw AppError::other(fmt::format("s3 PUT failed ({}): {}", http::status_text(resp.status), response_excerpt(resp.body, 500)));
    return stored_object_now(config_, key, bytes);
}

std::string S3Transport::get(std::string_view key) {
    auto req = signed_request(config_, access_key_id_, secret_access_key_, "GET", s3_object_path(config_, key), "");
    http::Response resp;
    try {
        resp = http::Client().send(req);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("s3 GET: {}", e.text()));
    }
    if (resp.status < 200 || resp.status > 299)
        throw AppError::other(fmt::format("s3 GET failed: {}", http::status_text(resp.status)));
    // A member of a local is not moved implicitly on return; without std::move the whole object
    // would be copied.
    return std::move(resp.body);
}

}  // namespace qm::sync

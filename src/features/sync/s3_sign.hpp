#pragma once
// AWS Signature Version 4 ("AWS4-HMAC-SHA256", header-based) for the S3-compatible transport.
// Pure: no state, no file, no network; the clock is read once per signature.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::sync {

struct SigV4Request {
    std::string_view access_key_id;
    std::string_view secret_access_key;
    std::string_view region;
    std::string_view service;
    std::string_view method;  // upper case
    std::string_view host;    // with ":port" when the endpoint has one
    std::string_view path;    // already percent-encoded, used verbatim
    std::string_view query;   // canonical query string, used verbatim
    std::string_view payload_sha256;
    std::vector<std::pair<std::string, std::string>> extra_headers;
};

struct SignedRequest {
    std::string url;
    // To add to the request, in order; never "host" (the client derives it from the URL).
    std::vector<std::pair<std::string, std::string>> headers;
};

// Signs at the current UTC time.
SignedRequest sigv4_authorization(const SigV4Request& request);
// Signs at the given instant.
SignedRequest sigv4_authorization_at(const SigV4Request& request, std::chrono::system_clock::time_point when);

// The canonical request and the string to sign for a request time ("%Y%m%dT%H%M%SZ"): what the
// signature covers, for checking the signer against published examples.
struct SigV4Parts {
    std::string canonical_request;
    std::string string_to_sign;
    std::string signature;
    std::string authorization;
    std::vector<std::pair<std::string, std::string>> headers;  // sorted, de-duplicated, host included
};
SigV4Parts sigv4_parts(const SigV4Request& request, std::string_view amz_date);

std::string hmac_sha256(std::string_view key, std::string_view message);  // 32 raw bytes
std::string payload_sha256_hex(std::string_view body);                    // 64 lower-case hex digits
std::string lower_hex(std::string_view bytes);

}  // namespace qm::sync

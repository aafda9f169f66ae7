/*
 * Turns a request description into the headers that authenticate it under Signature Version 4.
 * sigv4_authorization supplies the clock, sigv4_authorization_at makes the time stamp and the URL,
 * and sigv4_parts between them does the hashing: canonical request, string to sign, derived key,
 * signature. The same host, path and query go into the signed text and the URL, so neither may be
 * altered afterwards without invalidating the signature.
 */
#include "features/sync/s3_sign.hpp"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include <fmt/format.h>

#include "core/platform/digest.hpp"
#include "core/platform/utf8.hpp"

#include "features/sync/bundle.hpp"

namespace qm::sync {

namespace {

std::string trimmed(std::string_view s) { return std::string(utf8::trim_white_space(s)); }

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through untouched.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string lower_hex(std::string_view bytes) { return digest::lower_hex(bytes); }

std::string hmac_sha256(std::string_view key, std::string_view message) { return digest::hmac_sha256(key, message); }

std::string payload_sha256_hex(std::string_view body) { return blob_sha256_hex(body); }

SigV4Parts sigv4_parts(const SigV4Request& r, std::string_view amz_date) {
    const std::string_view date = amz_date.substr(0, 8);
    const std::string scope = fmt::format("{}/{}/{}/aws4_request", date, r.region, r.service);

    std::vector<std::pair<std::string, std::string>> headers{
        {"host", std::string(r.host)},
        {"x-amz-content-sha256", std::string(r.payload_sha256)},
        {"x-amz-date", std::string(amz_date)},
    };
    // Names are lowered before the sort, because the signed order is that of the lower-case names.
    for (const auto& [name, value] : r.extra_headers) headers.emplace_back(lower(name), trimmed(value));
    // The sort must be stable: for equal names the three headers set above stay ahead of the
    // caller's, and the unique step keeps the first. An extra "Host" therefore loses to r.host.
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    headers.erase(std::unique(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                  headers.end());

    std::string canonical_headers, signed_headers;
    for (const auto& [name, value] : headers) {
        canonical_headers += fmt::format("{}:{}\n", name, value);
        if (!signed_headers.empty()) signed_headers += ';';
        signed_headers += name;
    }

    SigV4Parts p;
    // Each canonical header line already ends in a newline, so the one that follows here makes the
    // blank line the format requires before the signed names.
    p.canonical_request = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", r.method, r.path, r.query, canonical_headers,
                                      signed_headers, r.payload_sha256);
    p.string_to_sign = fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", amz_date, scope, payload_sha256_hex(p.canonical_request));
    std::string key = fmt::format("AWS4{}", r.secret_access_key);
    // Each round's raw HMAC output is the key of the next, so the order is fixed. Date, region and
    // service must be the ones in the scope, or the service derives a different key.
    for (std::string_view part : {date, r.region, r.service, std::string_view("aws4_request")}) key = hmac_sha256(key, part);
    p.signature = lower_hex(hmac_sha256(key, p.string_to_sign));
    p.authorization = fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}", r.access_key_id,
                                  scope, signed_headers, p.signature);
    p.headers = std::move(headers);
    return p;
}

SignedRequest sigv4_authorization_at(const SigV4Request& r, std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // UTC, because the stamp ends in a literal Z. Its first eight characters become the scope's
    // date.
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);

    auto parts = sigv4_parts(r, stamp);
    SignedRequest out;
    out.url = r.query.empty() ? fmt::format("https://{}{}", r.host, r.path)
                              : fmt::format("https://{}{}?{}", r.host, r.path, r.query);
    for (auto& h : parts.headers)
        if (h.first != "host") out.headers.push_back(std::move(h));
    out.headers.emplace_back("authorization", std::move(parts.authorization));
    return out;
}

SignedRequest sigv4_authorization(const SigV4Request& request) {
    return sigv4_authorization_at(request, std::chrono::system_clock::now());
}

}  // namespace qm::sync

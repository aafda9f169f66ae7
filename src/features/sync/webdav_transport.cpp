/*
 * Stores and fetches whole objects over WebDAV with Basic authentication, one blocking request at
 * a time through send. A put first asks for the key's folders from the top down and then uploads;
 * get and test are a single request each. Folder and object addresses are built from the same
 * base, prefix and percent-encoding, and must stay so for the upload to land in the folders just
 * made. put and get turn an unsuccessful status into an AppError, test into false.
 */
#include "features/sync/webdav_transport.hpp"


#include <chrono>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/platform/base64.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/url.hpp"

namespace qm::sync {

namespace {

// One request of an operation; the URL as the URL standard serialises it (characters a path
// cannot carry are percent-encoded). An upload or download ends once it stalls for `stall`; any
// other request (its answer is a few bytes) once it has waited that long. Throws AppError when
// the URL does not parse or nothing answers (http::TransportError of kind timeout when it stalled).
http::Response send(std::chrono::seconds stall, std::string method, std::string_view url,
                    const std::string& authorization, std::string body = {}, std::vector<http::Header> extra = {}) {
    auto parsed = url::parse(url);
    if (!parsed) throw AppError::other(fmt::format("invalid URL: {}", parsed.error()));
    http::Request req;
    req.method = std::move(method);
    req.url = parsed->href();
    req.headers.push_back({"authorization", authorization});
    for (auto& h : extra) req.headers.push_back(std::move(h));
    req.body = std::move(body);
    // Needs req.method, so it follows the assignment above. The next line then replaces its 120
    // seconds for PROPFIND and MKCOL: with a stall of 60 seconds they end after 60.
    set_object_request_limits(req, stall);
    if (req.method != "PUT" && req.method != "GET") req.timeout = stall;
    return http::Client().send(req);
}

}  // namespace

// Basic authentication sends the password merely base64-encoded, hence https, or plain http that
// does not leave this computer. The two known causes get their own message, and everything else
// the last one.
void check_webdav_base_url(std::string_view base_url) {
    auto parsed = url::request_target(base_url, url::Reach::https_or_loopback);
    if (parsed) return;
    if (parsed.error() == url::kUserInAddress)
        throw AppError::invalid("WebDAV base URL must not carry a user name or password; store the password instead");
    if (parsed.error() == url::kNotHttpsAddress)
        throw AppError::invalid("WebDAV needs an https address (plain http only to this computer)");
    throw AppError::invalid("WebDAV base URL is not a valid http or https address");
}

WebDavTransport::WebDavTransport(DestinationConfig config, std::string base_url, std::string username,
                                 std::string password, std::chrono::seconds stall_limit)
    : DestinationTransport(std::move(config)),
      base_url_(std::move(base_url)),
      username_(std::move(username)),
      password_(std::move(password)),
      stall_limit_(stall_limit) {
    // Reads the member, because the parameter `base_url` has been moved from by now.
    check_webdav_base_url(base_url_);
}

// Expects base_url_ without a trailing "/". Prefix "/backups/" and key "a b" give the base
// followed by "/backups/a%20b"; the base itself is not encoded again.
std::string WebDavTransport::object_url(std::string_view key) const {
    return fmt::format("{}/{}", base_url_, percent_encode_path(prefixed_object_path(config_.prefix, key)));
}

bool WebDavTransport::test() {
    try {
        // Depth 0 asks about the base collection alone, not its contents. The usual 207 answer
        // falls in the accepted range, while a refused password (401) gives false just like a
        // silent server.
        const auto resp = send(stall_limit_, "PROPFIND", base_url_, "Basic " + base64::encode(username_ + ":" + password_), {},
                               {{"depth", "0"}});
        return resp.status >= 200 && resp.status <= 299;
    } catch (const AppError&) {
        return false;
    }
}

StoredObject WebDavTransport::put(std::string_view key, std::string_view bytes) {
    // The server splits the pair at the first ":", so a password may hold one but a username may
    // not.
    const std::string auth = "Basic " + base64::encode(username_ + ":" + password_);
    const std::string k = normalize_object_key(key);
    const std::string prefix = trim_slashes(config_.prefix.value_or(""));
    // Views into `k`, which therefore has to stay alive and unchanged while they are used.
    std::vector<std::string_view> segments;
    for (std::size_t start = 0;;) {
        const auto slash = k.find('/', start);
        segments.push_back(std::string_view(k).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The last segment is the object's own name, so a key without "/" needs no folder. No request
    // is sent for the prefix on its own.
    if (segments.size() >= 2) {
        std::string collection = prefix.empty() ? std::string() : prefix + "/";
        // Parents go first, as MKCOL fails below a missing one. Prefix "backups" and key
        // "a/b/c.bin" ask for "backups/a", then "backups/a/b".
        for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
            collection += segments[i];
            collection += '/';
            std::string target = collection;
            while (!target.empty() && target.back() == '/') target.pop_back();
            // The status is ignored: a folder that exists is normally answered with 405, which is
            // no exception. The timeout handler stands before the general one, which would
            // otherwise swallow it.
            try {
                (void)send(stall_limit_, "MKCOL", fmt::format("{}/{}", base_url_, percent_encode_path(target)), auth);
            } catch (const http::TransportError& e) {
                // A server that stays silent is not asked again: the run's one stall limit is spent.
                if (e.kind() == http::TransportError::Kind::timeout)
                    throw AppError::other(fmt::format("webdav PUT: {}", e.text()));
            } catch (const AppError&) {
                // A collection that is already there, or cannot be made, shows in the PUT's answer.
            }
        }
    }
    http::Response resp;
    try {
        resp = send(stall_limit_, "PUT", object_url(key), auth, std::string(bytes));
    } catch (const AppError& e) {
        // Puts the operation's name before the cause, for a bad URL as well as for a connection
        // that failed or stalled.
        throw AppError::other(fmt::format("webdav PUT: {}", e.text()));
    }
    if (resp.status < 200 || resp.status > 299)
        throw AppError::other(
            fmt::format("webdav PUT failed ({}): {}", http::status_text(resp.status), response_excerpt(resp.body, 400)));
    // Reached only after a 2xx answer, so a receipt is never made for a refused upload.
    return stored_object_now(config_, key, bytes);
}

std::string WebDavTransport::get(std::string_view key) {
    http::Response resp;
    try {
        resp = send(stall_limit_, "GET", object_url(key), "Basic " + base64::encode(username_ + ":" + password_));
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("webdav GET: {}", e.text()));
    }
    // A missing object (404) throws as well, so an empty result means a stored object of zero
    // bytes.
    if (resp.status < 200 || resp.status > 299)
        throw AppError::other(fmt::format("webdav GET failed: {}", http::status_text(resp.status)));
    return std::move(resp.body);
}

}  // namespace qm::sync

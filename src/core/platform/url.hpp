#pragma once
// An absolute-URL parser after the WHATWG URL Standard: the same scheme, host, port, path,
// query and fragment a browser would find, with its failure reasons as short texts.
// Relative references (which need a base URL) are refused.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::url {

struct Url {
    std::string scheme;    // lower-cased, without ":"
    std::string username;  // percent-encoded as serialised
    std::string password;  // percent-encoded as serialised
    // The serialised host: a lower-cased (and, for international names, ASCII-encoded) domain,
    // a dotted IPv4 address, a bracketed IPv6 address, or an opaque host of a non-special
    // scheme. Nothing for a URL without an authority ("mailto:x"); empty for "file:///x".
    std::optional<std::string> host;
    // Only when given and not the scheme's default port.
    std::optional<std::uint16_t> port;
    // The serialised path: "/a/b" (a special scheme's path is never empty), or an opaque path
    // ("x" of "mailto:x").
    std::string path;
    bool opaque_path = false;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    bool is_special() const;
    // The whole URL as the standard serialises it.
    std::string href() const;
    // scheme "://" host [":" port] for http, https, ws, wss and ftp; "null" otherwise.
    std::string origin() const;
};

// True for http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Percent-encodes one component (a path segment, a query value): ASCII letters and digits and
// "-", ".", "_", "~" stay, every other byte becomes "%" and two upper-case hex digits, so nothing
// in the text can end the component or start another.
std::string encode_component(std::string_view text);

// Parses an absolute URL. Failures: "relative URL without a base", "empty host",
// "invalid port number", "invalid international domain name", "invalid domain character",
// "invalid IPv4 address", "invalid IPv6 address".
std::expected<Url, std::string> parse(std::string_view input);

// Where a request may go, for request_target.
enum class Reach {
    any,                // http or https, to any host
    https_or_loopback,  // https to any host; plain http only to this machine
    https,              // https only
};

// Whether request_target takes an address with a user name or password in it. Only the HTTP
// client itself, for addresses a user wrote that way, allows one: a guard deciding where a
// token may go refuses it.
enum class UserPart { refused, allowed };

// Whether a serialised host (Url::host) names this machine: an IPv4 address in 127.0.0.0/8,
// "[::1]" or "localhost".
bool is_loopback_host(std::string_view host);

// The one check of an address a request is sent to, and the form that is sent. The text is
// parsed as above and refused when a reader that takes it otherwise could send the request
// elsewhere, or when it is not within `reach`: a backslash, white space or a control character
// anywhere, a user name or password (any "@" in the authority) unless `user` allows one, a "." or
// ".." path segment (which the parser folds away, so the address would name another resource
// than the one built), a scheme other than http and https, no host. What is sent is href() of the result, never the text: the
// HTTP client passes every address it is given through this function and sends that form, so
// what a guard checked is what goes out. Failures are predicates callers put after "The address"
// or a name of their own: "is not a valid address (<why>)", "holds a backslash", "holds white
// space or a control character", "holds a user name or password", "is not an http or https
// address", "must be https", "holds a "." or ".." path segment".
std::expected<Url, std::string> request_target(std::string_view text, Reach reach = Reach::any,
                                               UserPart user = UserPart::refused);
// request_target's refusals, for callers that word some of them their own way.
inline constexpr std::string_view kNotValidAddress = "is not a valid address";  // then " (<why>)"
inline constexpr std::string_view kBackslashInAddress = "holds a backslash";
inline constexpr std::string_view kBlankInAddress = "holds white space or a control character";
inline constexpr std::string_view kUserInAddress = "holds a user name or password";
inline constexpr std::string_view kDotSegmentInAddress = "holds a \".\" or \"..\" path segment";
inline constexpr std::string_view kNotHttpAddress = "is not an http or https address";
inline constexpr std::string_view kNotHttpsAddress = "must be https";

// One application/x-www-form-urlencoded component: ASCII letters and digits and "*", "-", ".",
// "_" stay, a space becomes "+", every other byte "%" and two upper-case hex digits.
std::string form_encode(std::string_view text);

// Name-value pairs in the application/x-www-form-urlencoded serialisation: each side
// form_encode'd, "=" between them, "&" between pairs.
std::string form_serialize(const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

// "%XX" becomes its byte; a "%" that does not start two hex digits stays as it is. The bytes
// that come out need not be UTF-8.
std::string percent_decode(std::string_view s);

// One application/x-www-form-urlencoded component: "+" is a space, then percent_decode.
std::string form_decode(std::string_view s);

// The name-value pairs of an application/x-www-form-urlencoded text, in order: split at "&"
// (empty pieces skipped), then at the first "=" (none: an empty value), each side form_decode'd.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

}  // namespace qm::url

/*
 * Turns a bundle of named HTTP request blocks into one checked request, and checks the environment
 * that supplies its values. parse_http_request picks the block by name, expands its placeholders
 * and only then splits it into request line, headers and body, so expanded values face the same
 * checks as typed text. Secret values never appear here: each secret stays a marker, and its name
 * is recorded in referenced_secrets for later substitution. Line and word pieces are views, so the
 * text they were cut from must outlive them.
 */
#include "features/addons/workbench/http_request.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::addons {

namespace {

constexpr std::size_t kNameLimit = 64;
constexpr std::size_t kValueLimit = 8192;
constexpr std::size_t kEntryLimit = 64;

// Never returns, which lets callers dereference an optional right after refusing its empty case.
[[noreturn]] void refuse(std::string text) { throw AppError::invalid(std::move(text)); }

bool is_identifier(std::string_view name) {
    if (name.empty() || name.size() > kNameLimit) return false;
    return std::ranges::all_of(name, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool is_environment_name(std::string_view name) {
    if (name.empty() || name.size() > kNameLimit) return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
               c == '-' || c == '_';
    });
}

// The lines of a text: each ended by a line feed (a carriage return before it is not part of the
// line); the last piece is a line without one; nothing after a final line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool fed = end != std::string_view::npos;
        if (!fed) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a carriage return before a line feed is dropped: "a\r\nb\r" gives "a" and "b\r".
        if (fed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Without a line feed this moves past the end and stops the loop; after a final one it
        // equals the size, so "a\n" gives one line, not two.
        start = end + 1;
    }
    return lines;
}

std::string join_lines(std::span<const std::string_view> lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The collected lines of the first block named `name`.
std::optional<std::vector<std::string_view>> find_block(std::string_view bundle, std::string_view name) {
    std::optional<std::string_view> current;
    std::vector<std::string_view> collected;
    for (std::string_view line : split_lines(bundle)) {
        const std::string_view trimmed = utf8::trim_white_space(line);
        if (starts_with(trimmed, "###")) {
            // A new heading closes the block before it, so the first match wins and later blocks
            // of the same name are ignored. The comparison is exact, including case.
            if (current == name) return collected;
            current = utf8::trim_white_space(trimmed.substr(3));
            collected.clear();
            continue;
        }
        // Text before the first heading belongs to no block.
        if (!current) continue;
        // The separator lines a workspace read writes between files.
        if (starts_with(trimmed, "=== ")) continue;
        collected.push_back(line);
    }
    // The last block has no heading after it to close it, so it is matched here.
    if (current == name) return collected;
    return std::nullopt;
}

// Makes one pass from left to right and never rescans what it inserts, so a variable whose value
// contains "{{" is not expanded further. Content is trimmed before lookup: "{{ HOST }}" and
// "{{HOST}}" name the same variable.
std::string expand_placeholders(std::string_view text, const std::map<std::string, std::string>& variables,
                                const std::vector<std::string>& secret_names, std::set<std::string>& referenced) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find("{{", at);
        if (open == std::string_view::npos) {
            out += text.substr(at);
            return out;
        }
        out += text.substr(at, open - at);
        const std::size_t close = text.find("}}", open + 2);
        if (close == std::string_view::npos) refuse("An HTTP variable placeholder is unclosed.");
        const std::string_view content = utf8::trim_white_space(text.substr(open + 2, close - open - 2));
        if (starts_with(content, "secret:")) {
            const std::string name(content.substr(7));
            if (std::ranges::find(secret_names, name) == secret_names.end())
                refuse(fmt::format("Secret '{}' is not declared by this environment.", name));
            // Writes the marker in its one canonical spelling, since substitution looks for that
            // exact text: "{{ secret:KEY }}" in the source becomes "{{secret:KEY}}".
            out += secret_marker(name);
            referenced.insert(name);
        } else {
            const auto found = variables.find(std::string(content));
            if (found == variables.end()) refuse(fmt::format("Environment variable '{}' is not configured.", content));
            out += found->second;
        }
        at = close + 2;
    }
}

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        // Reached after trailing blanks; without it an empty word would be added.
        if (at >= line.size()) break;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Takes the IPv6 address in brackets, the way a URL host is written.
bool is_named_loopback(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

}  // namespace

// Doubled braces are fmt's escape for a single one, so the name API_KEY gives
// "{{secret:API_KEY}}".
std::string secret_marker(std::string_view name) { return fmt::format("{{{{secret:{}}}}}", name); }

HttpEnvironmentInput validate_http_environment(HttpEnvironmentInput environment) {
    environment.name = std::string(utf8::trim_white_space(environment.name));
    if (!is_environment_name(environment.name))
        refuse("Environment names must use letters, numbers, spaces, dots, dashes, or underscores.");
    // Counted before repeats are removed, so a secret listed twice uses two of the 64 places.
    if (environment.variables.size() > kEntryLimit || environment.secretNames.size() > kEntryLimit)
        refuse("An HTTP environment may contain at most 64 variables and secrets.");
    for (const auto& [key, value] : environment.variables) {
        // Line breaks are refused because values are inserted before the request is split into
        // lines; a break would let a value add headers or begin the body.
        if (!is_identifier(key) || value.size() > kValueLimit || value.find_first_of("\r\n") != std::string::npos)
            refuse("Environment variables must use uppercase identifier names and bounded values.");
    }
    // unique removes only neighbouring repeats, so the names must be sorted first: B, A, B becomes
    // A, B.
    std::ranges::sort(environment.secretNames);
    const auto repeats = std::ranges::unique(environment.secretNames);
    environment.secretNames.erase(repeats.begin(), repeats.end());
    for (const auto& name : environment.secretNames)
        if (!is_identifier(name)) refuse("Secret names must use uppercase identifier names.");
    for (const auto& name : environment.secretNames)
        if (environment.variables.contains(name)) refuse("A name cannot be both a plain environment variable and a secret.");
    return environment;
}

ParsedHttpRequest parse_http_request(std::string_view bundle, std::string_view request_name,
                                     const std::map<std::string, std::string>& variables,
                                     const std::vector<std::string>& secret_names) {
    // Checked before any scanning, so an oversized bundle costs no work.
    if (bundle.size() > kHttpBundleLimit) refuse("The HTTP source bundle is larger than the host limit.");
    ParsedHttpRequest request;
    request.request_name = std::string(utf8::trim_white_space(request_name));
    // A bare "###" heading gives a block with an empty name; refusing an empty request name keeps
    // it from being picked.
    if (request.request_name.empty()) refuse("Choose a named HTTP request to send.");
    const auto block = find_block(bundle, request.request_name);
    if (!block) refuse(fmt::format("No HTTP request named '{}' was found.", request.request_name));

    // Kept in a named local because the line views below point into it.
    const std::string expanded = expand_placeholders(join_lines(*block), variables, secret_names, request.referenced_secrets);
    const std::vector<std::string_view> lines = split_lines(expanded);

    std::size_t at = 0;
    // Skips blank lines and lines starting with "#" ahead of the request line.
    for (; at < lines.size(); ++at) {
        const std::string_view trimmed = utf8::trim_white_space(lines[at]);
        if (!trimmed.empty() && trimmed.front() != '#') break;
    }
    if (at == lines.size()) refuse("The named request has no request line.");
    // The line is known not to be blank, so there is at least one word and words[0] is valid.
    const std::vector<std::string_view> words = split_words(utf8::trim_white_space(lines[at++]));
    static constexpr std::array kMethods = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
    // The match is case-sensitive, so "get" is refused.
    if (std::ranges::find(kMethods, words[0]) == kMethods.end()) refuse("The HTTP method is not supported.");
    request.method = std::string(words[0]);
    if (words.size() < 2) refuse("The named request has no URL.");
    if (words.size() > 2) refuse("The HTTP request line is malformed.");
    // Configured variables are already replaced, so braces still present come from a secret marker
    // or from a variable's own value; both are refused.
    if (words[1].find("{{") != std::string_view::npos) refuse("Secrets cannot be interpolated into an HTTP URL.");
    auto parsed = url::request_target(words[1], url::Reach::https_or_loopback);
    if (!parsed) {
        // The cases are told apart by the URL parser's error texts, so a change to those texts
        // would send them to the general message at the end.
        const std::string& why = parsed.error();
        if (why == url::kUserInAddress) refuse("Credentials embedded in URLs are not allowed.");
        if (why == url::kNotHttpAddress || why == url::kNotHttpsAddress)
            refuse("HTTP requests require HTTPS, except for local loopback testing.");
        if (why.ends_with("(empty host)")) refuse("The HTTP request URL has no host.");
        refuse("The HTTP request URL is invalid.");
    }
    // Plain HTTP is for testing against this machine by its usual names only: not the rest of
    // 127.0.0.0/8, which another service on the machine may answer.
    if (parsed->scheme == "http" && !is_named_loopback(*parsed->host))
        refuse("HTTP requests require HTTPS, except for local loopback testing.");
    // Copied before the next line moves the parsed URL away.
    request.host = *parsed->host;
    request.url = std::move(*parsed);

    for (; at < lines.size(); ++at) {
        const std::string_view line = lines[at];
        if (utf8::trim_white_space(line).empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) refuse("HTTP headers must use the 'Name: value' form.");
        // Tested before the append, so a request with exactly the limit passes and the next header
        // is refused.
        if (request.headers.size() == kHttpHeaderLimit) refuse("An HTTP request may contain at most 100 headers.");
        request.headers.emplace_back(std::string(utf8::trim_white_space(line.substr(0, colon))),
                                     std::string(utf8::trim_white_space(line.substr(colon + 1))));
    }
    // The loop above stops on the blank separator, which the + 1 skips; if it ran out of lines
    // there is no body. Joining the lines again turns CRLF into LF and drops a final line feed.
    if (at < lines.size()) request.body = join_lines(std::span(lines).subspan(at + 1));
    if (request.body.size() > kHttpBodyLimit) refuse("The HTTP request body is larger than 256 KiB.");
    return request;
}

}  // namespace qm::addons

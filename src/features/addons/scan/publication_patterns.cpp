#include "features/addons/scan/publication_patterns.hpp"

#include "core/platform/panic.hpp"

namespace qm::addons {
namespace {

regex::Regex compile(std::string_view pattern, std::string_view what, bool whole) {
    // The scan hands over only text it has checked to be UTF-8.
    auto compiled = regex::Regex::compile(pattern, {.whole_subject = whole, .subjects_are_valid_utf8 = true});
    if (!compiled) panic::panic(std::string(what));
    return std::move(*compiled);
}

}  // namespace

const regex::Regex& secret_key_pattern() {
    static const regex::Regex r = compile(
        "(?i)^(api[_-]?key|access[_-]?token|client[_-]?secret|password|private[_-]?key|secret)$",
        "valid secret-key regex", true);
    return r;
}

const regex::Regex& private_metadata_key_pattern() {
    static const regex::Regex r = compile(
        "(?i)^(private[_-]?metadata|internal[_-]?metadata|build[_-]?path|source[_-]?root|local[_-]?username)$",
        "valid private-metadata-key regex", true);
    return r;
}

const regex::Regex& secret_value_pattern() {
    // Vendor prefixes as their makers document them: AWS long-term (AKIA) and temporary (ASIA)
    // key ids; GitHub OAuth, personal, user-to-server, refresh and server-to-server tokens;
    // GitLab personal access tokens; OpenAI plain and project keys and Anthropic keys.
    static const regex::Regex r = compile(
        "(?i)(?:-----BEGIN (?:[A-Z0-9 ]+ )?PRIVATE KEY-----"
        "|\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b"
        "|\\b(?:gho|ghp|ghu|ghr|ghs)_[A-Za-z0-9]{30,}\\b"
        "|\\bglpat-[A-Za-z0-9_-]{20,}\\b"
        "|\\b(?:sk-proj-|sk-ant-|sk-)[A-Za-z0-9_-]{20,}\\b"
        "|(?:api[_-]?key|access[_-]?token|client[_-]?secret|password|private[_-]?key|secret)\\s*[:=]\\s*\\S{8,})",
        "valid secret-value regex", false);
    return r;
}

const regex::Regex& absolute_path_pattern() {
    static const regex::Regex r = compile(
        "(?i)(?:^|[\\s\"'(=])(?:[A-Z]:[\\\\/]|\\\\\\\\[^\\\\\\s]+\\\\[^\\\\\\s]+|/(?:Users|home|builds|workspace)/)",
        "valid absolute-path regex", false);
    return r;
}

const regex::Regex& user_path_pattern() {
    static const regex::Regex r = compile(
        "(?i)(/(?:Users|home)/[A-Za-z0-9._-]+(?:/|$)|[A-Z]:[\\\\/](?:Users|Documents and Settings)[\\\\/]"
        "[A-Za-z0-9._-]+(?:[\\\\/]|$))",
        "valid user-path regex", false);
    return r;
}

}  // namespace qm::addons

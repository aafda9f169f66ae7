/*
 * Turns a read, write or removal of a secret into one run of a credential helper. Each operation
 * checks its fields, resolves a backend, builds the request text, pipes it to the child process
 * and judges the result by its exit. A read then parses the reply, while a failed write or removal
 * becomes an error whose text depends on what the helper printed. The request builder and the
 * keyring attribute list share the same field checks and URL split, so both name an item by the
 * same parts. No state is kept here between calls.
 */
#include "core/config/os_store.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "core/config/git_env.hpp"
#include "core/config/stored_names.hpp"
#include "core/config/text.hpp"
#include "core/platform/log.hpp"
#include "core/platform/process.hpp"
#include "core/platform/url.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::credentials {
namespace {

spdlog::logger& logger() { return log::logger("quillmoor_lib::credentials"); }

constexpr std::string_view kUnreachable =
    "QVX could not reach a Secret Service keyring such as GNOME Keyring or KWallet. Install or unlock your "
    "desktop keyring in a signed-in desktop session, then retry. Local repository browsing remains available.";
constexpr std::string_view kStoreFallback = "The encrypted credential backend could not save this secret.";
constexpr std::string_view kEraseFallback = "The encrypted credential backend could not remove this secret.";

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// What could change the request, or what no account or server can have: refused before anything
// runs, so none of it reaches a helper's command line or the keyring.
void check_request_fields(std::string_view key_url, std::string_view label, std::optional<std::string_view> secret) {
    // The protocol holds one key=value pair per line, so a label such as "bob", a line feed and
    // "host=other" would add a second host line to the request.
    if (has_line_break(label) || (secret && has_line_break(*secret)))
        throw AppError::invalid("credential fields cannot contain line breaks");
    check_stored_name(label, "credential user name");
    check_stored_url_size(key_url, "credential URL");
}

// True when a helper's error output says the desktop keyring is missing, unreachable or locked.
bool names_secret_service(std::string_view err) {
    // Lowered once so that the marks match in any letter case; a mark added to the list must
    // itself be in lower case, or it never matches.
    std::string lower = utf8::ascii_lower(utf8::lossy(err));
    static constexpr std::array<std::string_view, 5> kMarks = {
        "org.freedesktop.secrets", "secret service", "autolaunch d-bus", "dbus_session_bus_address",
        "locked collection"};
    for (auto mark : kMarks)
        if (lower.find(mark) != std::string::npos) return true;
    return false;
}

std::string describe_exit(const HelperResult& r) {
    if (r.exit_code) return fmt::format("exit code {}", *r.exit_code);
    if (r.signal) return fmt::format("signal {}", *r.signal);
    return "no exit status";
}

// What of a key URL selects the item: its scheme, host, port and path without leading "/".
struct CredentialTarget {
    std::string protocol;
    std::string host;
    std::optional<std::uint16_t> port;
    // Nothing when the URL has no path or one made only of slashes.
    std::optional<std::string> path;
};

CredentialTarget credential_target(std::string_view key_url) {
    auto url = url::parse(key_url);
    if (!url) throw AppError::invalid("credential URL is invalid: " + url.error());
    if (!url->host || url->host->empty()) throw AppError::invalid("credential URL must include a host");
    CredentialTarget target{url->scheme, *url->host, url->port, std::nullopt};
    // For "/" or an empty path the search finds nothing and the path stays unset, so that no path
    // line or attribute is made. The test must come first, as substr would throw on that result.
    if (!url->opaque_path && url->path.find_first_not_of('/') != std::string::npos)
        target.path = url->path.substr(url->path.find_first_not_of('/'));
    return target;
}

}  // namespace

std::string build_credential_request(std::string_view key_url, std::string_view label,
                                     std::optional<std::string_view> secret) {
    check_request_fields(key_url, label, secret);
    const CredentialTarget target = credential_target(key_url);

    std::string request = "protocol=" + target.protocol + "\n";
    request += "host=" + target.host;
    // The port travels inside the host value, as in "host=example.org:8443", whereas
    // keyring_item_attributes gives it an entry of its own.
    if (target.port) request += ":" + std::to_string(*target.port);
    request += "\n";
    if (target.path) request += "path=" + *target.path + "\n";
    request += "username=";
    request += label;
    request += "\n";
    // Only a store passes a secret; reads and removals send no password line.
    if (secret) {
        request += "password=";
        request += *secret;
        request += "\n";
    }
    // The blank line ends the request in Git's credential protocol.
    request += "\n";
    return request;
}

std::vector<KeyringAttribute> keyring_item_attributes(std::string_view key_url, std::string_view label) {
    check_request_fields(key_url, label, std::nullopt);
    CredentialTarget target = credential_target(key_url);
    std::vector<KeyringAttribute> attributes{{"protocol", std::move(target.protocol)}, {"host", std::move(target.host)}};
    if (target.port) attributes.push_back({"port", std::to_string(*target.port)});
    if (target.path) attributes.push_back({"path", std::move(*target.path)});
    // The label is called "user" here but "username" in the request. A look-up has to use these
    // attribute names, not the protocol's.
    attributes.push_back({"user", std::string(label)});
    return attributes;
}

HelperResult run_credential_helper(const CredentialBackend& backend, std::string_view operation,
                                   std::string_view request) {
    process::Command cmd;
    if (auto* sub = std::get_if<CredentialBackend::GitSubcommand>(&backend.launch)) {
        cmd.program = "git";
        cmd.args = {sub->subcommand};
    } else if (auto* path = std::get_if<CredentialBackend::HelperPath>(&backend.launch)) {
        cmd.program = path->path;
    } else if (auto* command = std::get_if<CredentialBackend::HelperCommand>(&backend.launch)) {
        cmd.program = command->program;
        cmd.args = command->args;
    }
    // The operation word goes after any configured arguments, so a Git subcommand runs as "git
    // <subcommand> get".
    cmd.args.emplace_back(operation);
    cmd.env = git_prompt_free_env();
    cmd.input = std::string(request);

    auto run = process::run(cmd);
    if (!run) {
        // A helper that did not start gets its own text with the setup hint; a failure at a later
        // stage reports only the system error.
        if (run.error().stage == process::Error::Stage::Start) {
            throw AppError::other(fmt::format("The encrypted credential backend '{}' could not start ({}). {}",
                                              credential_helper_name(backend),
                                              process::error_kind_text(run.error().code), CREDENTIAL_SETUP_HINT));
        }
        throw AppError::other("QVX could not complete the encrypted credential operation: " +
                              os_error_text(run.error().code));
    }
    // Tested before the exit is looked at: a helper that did not get its whole request must not
    // count as a success, even if it exits with 0.
    if (run->input_error != 0) throw AppError::io_errno(run->input_error);
    // A non-zero exit or a signal is not an error at this level. Callers decide through success(),
    // since a read takes most failures as "nothing found" while a store or erase throws.
    return HelperResult{run->exit_code, run->signal, std::move(run->out), std::move(run->err)};
}

std::optional<StoredCredential> parse_credential_reply(std::string_view out, std::string_view label) {
    // The values are kept byte for byte: a secret that begins or ends with white space must
    // read back as it was stored.
    std::string decoded = utf8::lossy(out);
    std::optional<std::string> username, password;
    size_t start = 0;
    while (start < decoded.size()) {
        size_t nl = decoded.find('\n', start);
        bool has_lf = nl != std::string::npos;
        // A last line without a line feed is still read. It runs to the end of the text, keeps a
        // trailing CR as part of the value, and start then passes the end and stops the loop.
        if (!has_lf) nl = decoded.size();
        std::string_view line = std::string_view(decoded).substr(start, nl - start);
        if (has_lf && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("username=")) {
            username = std::string(line.substr(9));
        } else if (line.starts_with("password=")) {
            // An empty password counts as none, and 9 is the length of "password=", as it is of
            // "username=". When a key is repeated the last line wins, except that an empty
            // password does not clear an earlier one.
            if (line.size() > 9) password = std::string(line.substr(9));
        }
        start = nl + 1;
    }
    if (!password) return std::nullopt;
    return StoredCredential{username ? std::move(*username) : std::string(label), std::move(*password)};
}

AppError secret_service_unreachable_error(std::string_view err, std::string_view fallback) {
    if (names_secret_service(err)) return AppError::other(std::string(kUnreachable));
    return AppError::other(fmt::format("{} {}", fallback, CREDENTIAL_SETUP_HINT));
}

std::optional<StoredCredential> os_credential_get(std::string_view key_url, std::string_view label) {
    // build_credential_request makes the same checks, but they are needed here too, so that bad
    // fields are refused before a backend is resolved for them.
    check_request_fields(key_url, label, std::nullopt);
    CredentialBackend backend = resolve_credential_backend(key_url, std::nullopt);
    std::string request = build_credential_request(key_url, label, std::nullopt);
    HelperResult result = run_credential_helper(backend, "get", request);
    if (result.success()) return parse_credential_reply(result.out, label);
    // A keyring that cannot be reached or is locked must not pass for "nothing saved": a caller
    // would then ask for the secret again or overwrite it.
    if (names_secret_service(result.err)) {
        logger().warn("credential read failed: the Secret Service could not be reached ({})", describe_exit(result));
        // The fallback is not used here: the same error text has just matched, so the keyring
        // message is chosen.
        throw secret_service_unreachable_error(result.err, "");
    }
    logger().debug("credential read: helper '{}' found nothing ({})", credential_helper_name(backend),
                   describe_exit(result));
    return std::nullopt;
}

void os_credential_store(std::string_view key_url, std::string_view label, std::string_view secret) {
    // parse_credential_reply takes an empty password for an absent item, so a secret stored empty
    // could not be told from none.
    if (secret.empty()) throw AppError::invalid("credential secret is empty");
    check_request_fields(key_url, label, secret);
    CredentialBackend backend = resolve_credential_backend(key_url, std::nullopt);
    std::string request = build_credential_request(key_url, label, secret);
    HelperResult result = run_credential_helper(backend, "store", request);
    if (result.success()) return;
    // The log gets the helper's name and exit only; its error output serves just to choose the
    // message thrown below.
    logger().warn("credential store refused by helper '{}' ({})", credential_helper_name(backend),
                  describe_exit(result));
    throw secret_service_unreachable_error(result.err, kStoreFallback);
}

void os_credential_erase(std::string_view key_url, std::string_view label) {
    check_request_fields(key_url, label, std::nullopt);
    CredentialBackend backend = resolve_credential_backend(key_url, std::nullopt);
    std::string request = build_credential_request(key_url, label, std::nullopt);
    HelperResult result = run_credential_helper(backend, "erase", request);
    // Unlike a read, every unsuccessful exit throws here, so a helper that reports a missing item
    // as a failure makes the removal fail too.
    if (result.success()) return;
    logger().warn("credential erase refused by helper '{}' ({})", credential_helper_name(backend),
                  describe_exit(result));
    throw secret_service_unreachable_error(result.err, kEraseFallback);
}

}  // namespace qm::credentials

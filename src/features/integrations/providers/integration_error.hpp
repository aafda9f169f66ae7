#pragma once
// The one failure type of the deploy, secrets, registry, knowledge and observability providers,
// and the text the integration commands (and the bridge's integration routes) report for it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace qm::integrations {

struct IntegrationError {
    enum class Kind {
        MissingCredential,  // a token, setting or sign-in the user has to supply
        CliNotInstalled,    // a vendor tool that cannot be found
        CliFailed,          // a vendor tool that ended unsuccessfully
        Http,               // a status outside 200-299
        Transport,          // no answer: the request could not be built, sent or read
        Decode,             // an answer that is not what the service is known to send
        RateLimited,        // the service asked to wait
        Unsupported,        // not available on this platform or in this configuration
        Message,            // a complete sentence of the provider's own
    };

    Kind kind = Kind::Message;
    std::string message;             // the sentence, the tool's name, or the answer's body (Http)
    std::string output;              // CliFailed: the tool's error output
    std::optional<int> exit_status;  // CliFailed: none when a signal ended the tool
    std::uint16_t status = 0;        // Http
    std::uint64_t retry_after_s = 0;  // RateLimited
    // Parts of the message the user-error sanitiser leaves as they stand (AppError::keep): an
    // example this program's own sentence names.
    std::vector<std::string> kept;

    static IntegrationError missing_credential(std::string m) { return {Kind::MissingCredential, std::move(m)}; }
    static IntegrationError cli_not_installed(std::string tool) { return {Kind::CliNotInstalled, std::move(tool)}; }
    static IntegrationError cli_failed(std::string tool, std::string error_output, std::optional<int> exit) {
        return {Kind::CliFailed, std::move(tool), std::move(error_output), exit};
    }
    static IntegrationError http(std::uint16_t code, std::string body) {
        IntegrationError e{Kind::Http, std::move(body)};
        e.status = code;
        return e;
    }
    static IntegrationError transport(std::string m) { return {Kind::Transport, std::move(m)}; }
    static IntegrationError decode(std::string m) { return {Kind::Decode, std::move(m)}; }
    static IntegrationError rate_limited(std::uint64_t seconds) {
        IntegrationError e{Kind::RateLimited};
        e.retry_after_s = seconds;
        return e;
    }
    static IntegrationError unsupported(std::string m) { return {Kind::Unsupported, std::move(m)}; }
    static IntegrationError msg(std::string m) { return {Kind::Message, std::move(m)}; }

    bool operator==(const IntegrationError&) const = default;
};

template <class T>
using IntegrationResult = std::expected<T, IntegrationError>;

// "missing credential: {}", "CLI '{}' not installed or not on PATH", "CLI '{}' exited with status
// Some(1): {}" (or "None" when a signal ended it), "HTTP {}: {}", "transport error: {}", "response
// decode error: {}", "API rate-limited, retry after {}s", "unsupported: {}", or the message alone.
std::string integration_error_text(const IntegrationError& error);

}  // namespace qm::integrations

/*
 * Turns a provider failure into its report text, choosing by kind which fields of the record take
 * part.
 */
#include "features/integrations/providers/integration_error.hpp"

#include <fmt/format.h>

namespace qm::integrations {

std::string integration_error_text(const IntegrationError& e) {
    using K = IntegrationError::Kind;
    switch (e.kind) {
        case K::MissingCredential: return "missing credential: " + e.message;
        case K::CliNotInstalled: return fmt::format("CLI '{}' not installed or not on PATH", e.message);
        case K::CliFailed: {
            // Tests whether a status is present, not its value: a held 0 gives "Some(0)", an empty
            // optional "None".
            const std::string status = e.exit_status ? fmt::format("Some({})", *e.exit_status) : "None";
            return fmt::format("CLI '{}' exited with status {}: {}", e.message, status, e.output);
        }
        case K::Http: return fmt::format("HTTP {}: {}", e.status, e.message);
        case K::Transport: return "transport error: " + e.message;
        case K::Decode: return "response decode error: " + e.message;
        case K::RateLimited: return fmt::format("API rate-limited, retry after {}s", e.retry_after_s);
        case K::Unsupported: return "unsupported: " + e.message;
        case K::Message: return e.message;
    }
    // Every enumerator returns above, so this is reached only by a kind outside the enumeration,
    // which then reads like a plain message.
    return e.message;
}

}  // namespace qm::integrations

/*
 * Keeps one routing configuration in memory in step with "routing.toml" and picks the provider and
 * model for a feature from it. Loading parses the file and then replaces the value in memory;
 * saving checks, serializes, writes the file under its lock and replaces the value last, so a
 * throw on the way leaves the old value in place. Readers copy what they need under the mutex and
 * work on the copy.
 */
#include "features/ai/routing.hpp"

#include <mutex>
#include <utility>

#include "core/error/app_error.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_writer.hpp"
#include "features/ai/foundation.hpp"

namespace qm::ai {
namespace fs = std::filesystem;

namespace {

struct RoutingState {
    std::mutex lock;  // held only to copy or replace the value
    RoutingConfig config;
};

// A function-local static is built on first use, and C++ makes that construction happen once even
// when several threads arrive together.
RoutingState& routing_state() {
    static RoutingState state;
    return state;
}

void replace_config(RoutingConfig config) {
    RoutingState& state = routing_state();
    std::lock_guard guard(state.lock);
    state.config = std::move(config);
}

fs::path routing_file() { return ai_data_dir() / "routing.toml"; }

// The size check makes the indexing of b valid. Only A to Z are folded, by adding 32 ('A' 65
// becomes 'a' 97), so the bytes of non-ASCII letters must match exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

RoutingConfig load_routing_config() {
    const fs::path path = routing_file();
    auto text = records::read_store_file(path);
    RoutingConfig config = text ? parse_routing_config(*text) : RoutingConfig{};
    replace_config(config);
    return config;
}

void save_routing_config(const RoutingConfig& config) {
    check_routing_config(config);
    const fs::path path = routing_file();
    std::string text;
    try {
        // Serialized before the lock is taken and before the old file is touched, so a value that
        // cannot be written as TOML changes nothing on disk.
        text = records::to_toml(config);
    } catch (const records::WriteError& e) {
        throw AppError::other(std::string("routing.toml serialize: ") + e.what());
    }
    // Under the file's lock, so the value saved last is both the file and the process's copy. A
    // file that does not load (damaged, or naming a chain the loader refuses) is set aside first:
    // the user fixing one rule must not lose the others.
    auto held = records::lock_store_file(path);
    records::set_aside_unless_readable(path, [](std::string_view old) {
        try {
            return parse_routing_config(old);
        } catch (const AppError& e) {
            // Rethrown as the records layer's own error type, so a chain the loader refuses counts
            // as unreadable just like damaged TOML.
            throw records::ReadError(e.text());
        }
    });
    records::atomic_replace(path, text);
    replace_config(config);
}

RoutingConfig routing_config() {
    RoutingState& state = routing_state();
    std::lock_guard guard(state.lock);
    return state.config;
}

std::vector<FallbackLink> fallback_chain_snapshot() {
    RoutingState& state = routing_state();
    std::lock_guard guard(state.lock);
    return state.config.fallback_chain;
}

ResolvedRoute resolve_route(const std::optional<std::string>& feature,
                            ProviderKind default_provider,
                            std::string_view default_model,
                            std::optional<std::string> base_url) {
    // The rules are copied so that the comparisons below run without the mutex and a save at the
    // same time cannot change the list under the loop.
    std::vector<RoutingRule> rules;
    {
        RoutingState& state = routing_state();
        std::lock_guard guard(state.lock);
        rules = state.config.rules;
    }
    if (feature) {
        for (const RoutingRule& rule : rules) {
            // Rule order decides: with rules "Chat" then "chat", a request for "CHAT" takes the
            // first and reports "Chat".
            if (same_ignoring_ascii_case(rule.feature, *feature))
                return {rule.provider, rule.model, std::move(base_url), rule.feature};
        }
    }
    return {default_provider, std::string(default_model), std::move(base_url), std::nullopt};
}

}  // namespace qm::ai

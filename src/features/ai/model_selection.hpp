#pragma once
// Which model the program asks each provider for, and which provider a feature with none
// configured uses: the built-in catalogue of models offered per provider with each provider's
// default model, the user's choice per provider (kept in "provider_models.toml" through
// provider_models_records.hpp), and the choice of the active provider among those that are
// usable on this computer and account.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ai/provider_request_records.hpp"  // ProviderModelSetReq
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// One provider in the model picker. `freeform` is true exactly when there are no options: the
// picker then takes any typed model.
struct ProviderModelCatalogEntry {
    std::string id;
    std::string display;
    std::vector<std::string> options;
    std::string selected;  // as stored; empty when nothing is chosen
    std::string provider_default;
    bool freeform = false;

    bool operator==(const ProviderModelCatalogEntry&) const = default;
};

constexpr auto record_fields(const ProviderModelCatalogEntry*) {
    using namespace records;
    using E = ProviderModelCatalogEntry;
    return record<E>("ProviderModelCatalogEntry", req("id", &E::id), req("display", &E::display),
                     req("options", &E::options), req("selected", &E::selected),
                     req("provider_default", &E::provider_default), req("freeform", &E::freeform));
}

// The provider a feature with none configured uses. `configured_count`: how many were usable.
struct ActiveProviderChoice {
    std::string provider;  // a provider id
    std::string model;
    bool from_default = false;
    std::uint64_t configured_count = 0;

    bool operator==(const ActiveProviderChoice&) const = default;
};

constexpr auto record_fields(const ActiveProviderChoice*) {
    using namespace records;
    using C = ActiveProviderChoice;
    return record<C>("ActiveProviderChoice", req("provider", &C::provider), req("model", &C::model),
                     req("from_default", &C::from_default), req("configured_count", &C::configured_count));
}

// The models offered for a provider, in the picker's order (none: any model may be typed), and
// the model used when the user chose none.
std::span<const std::string_view> provider_model_options(ProviderKind kind);
std::string_view provider_default_model(ProviderKind kind);

// A provider id ("openai", "lmstudio", ...) matched exactly. Throws AppError Invalid
// "unknown provider `{}`" with the text unchanged.
ProviderKind parse_provider_id(std::string_view text);

// `explicit_model` trimmed when it is not blank; else the user's choice for the provider when
// one is stored and not empty; else the provider's default model.
std::string model_for_provider(ProviderKind kind, std::optional<std::string_view> explicit_model = std::nullopt);

// The model to use for the provider of that id (model_for_provider without an explicit model).
// Throws like parse_provider_id.
std::string resolve_provider_selection(std::string_view provider_id);

// The picker entry of a provider with `selected` given.
ProviderModelCatalogEntry provider_model_entry(ProviderKind kind, std::string selected);

// Stores the request's model (trimmed) as the provider's choice, or removes the choice when the
// model is blank, and saves the file; answers the provider's entry. Throws parse_provider_id's
// error before anything changes; a failed save keeps the change in memory and throws its
// AppError.
ProviderModelCatalogEntry set_provider_model(const ProviderModelSetReq& request);

// The fourteen entries in kind order, each with its choice as stored.
std::vector<ProviderModelCatalogEntry> provider_models_list();

// The provider the user prefers when a feature has none configured; nothing when none is set.
std::optional<std::string> default_provider();

// Whether a key for the provider is stored for every repository. False for a provider that
// keeps no key, and when the keyring cannot be read (logged): lists and choices must still be
// made without it.
bool global_key_stored(ProviderKind kind);

// What the choice of the active provider learns from probing (providers/provider_readiness.hpp):
// whether the hosted service is available to the signed-in account and whether each local agent
// is signed in.
struct ActiveProviderProbes {
    bool hosted_available = false;
    bool codex_authenticated = false;
    bool claude_authenticated = false;
    bool grok_authenticated = false;

    bool operator==(const ActiveProviderProbes&) const = default;
};

// Chooses among the usable providers, in kind order: the hosted service only when it is
// available and is the preferred provider; a local agent when it is signed in; any other
// provider when global_key_stored. The local servers keep no key and are never chosen.
//
// The preferred provider wins when it is usable; else the next usable one in turn, the turn
// counter saved with the file (a failed save is logged, the choice still made). Nothing when
// none is usable. Reads the keyring: blocking.
std::optional<ActiveProviderChoice> choose_active_provider(const ActiveProviderProbes& probes);

}  // namespace qm::ai

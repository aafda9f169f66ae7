/*
 * Answers which model and which provider to use by laying the user's stored choices over a fixed
 * catalogue. Provider ids are first turned into kinds, and a kind is the index of its catalogue
 * row. Model lookups fall from an explicit name to the stored choice to the default; the provider
 * choice filters the provider table by availability, then takes the preferred one or the next in
 * rotation. Choices and the rotation counter live in the same stored file, which is changed only
 * through change_provider_models.
 */
#include "features/ai/model_selection.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/predicates.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/provider_models_records.hpp"

namespace qm::ai {
namespace {

// Holds views only, so the option arrays and names it points to must have static storage, as the
// constants below do.
struct ModelCatalogRow {
    std::span<const std::string_view> options;
    std::string_view default_model;
};

// The order within each option array is the order the picker shows. The default is named
// separately in the catalogue and need not come first: here it is the first entry, for OpenAI the
// third.
constexpr std::string_view kZorvAiOptions[] = {"zorvai:balanced", "zorvai:fast", "zorvai:quality"};
constexpr std::string_view kOpenAiOptions[] = {"gpt-5.6", "gpt-5.6-terra", "gpt-5.6-luna", "gpt-5.4-mini",
                                               "gpt-5.3-codex"};
constexpr std::string_view kCodexOptions[] = {"account-default"};
constexpr std::string_view kClaudeLocalOptions[] = {"account-default", "claude-opus-4-8", "claude-sonnet-5",
                                                    "claude-haiku-4-5"};
constexpr std::string_view kGrokLocalOptions[] = {"account-default", "grok-4.6", "grok-4.5", "grok-4.3"};
constexpr std::string_view kAnthropicOptions[] = {"claude-fable-5", "claude-opus-4-8", "claude-sonnet-5",
                                                  "claude-haiku-4-5"};
constexpr std::string_view kGrokOptions[] = {"grok-4.5", "grok-4.3", "grok-build-0.1"};
constexpr std::string_view kOpenRouterOptions[] = {"openrouter/auto",
                                                   "~openai/gpt-latest",
                                                   "openai/gpt-5.3-codex",
                                                   "anthropic/claude-sonnet-5",
                                                   "google/gemini-3.5-flash",
                                                   "x-ai/grok-4.5"};
constexpr std::string_view kGeminiOptions[] = {"gemini-3.5-flash",      "gemini-3.1-pro-preview", "gemini-3.1-flash-lite",
                                               "gemini-2.5-pro",        "gemini-2.5-flash",       "gemini-2.5-flash-lite"};
constexpr std::string_view kMistralOptions[] = {"mistral-medium-3-5", "mistral-small-2603", "mistral-large-2512",
                                                "codestral-2508"};

// In kind order; the local servers, Custom and Azure take any typed model.
constexpr std::array<ModelCatalogRow, 14> kModelCatalog{{
    {kZorvAiOptions, "zorvai:balanced"},
    {kOpenAiOptions, "gpt-5.6-luna"},
    {kCodexOptions, "account-default"},
    {kClaudeLocalOptions, "account-default"},
    {kGrokLocalOptions, "account-default"},
    {kAnthropicOptions, "claude-haiku-4-5"},
    {kGrokOptions, "grok-4.3"},
    {{}, "llama3.1:8b"},
    {kOpenRouterOptions, "openrouter/auto"},
    {kGeminiOptions, "gemini-3.5-flash"},
    {kMistralOptions, "mistral-small-2603"},
    {{}, "local-model"},
    {{}, "custom"},
    {{}, "gpt-4o-mini"},
}};

// The enum value is the index, so a new or moved kind needs its row at the same place in the
// catalogue. A value past the last row makes at() throw std::out_of_range instead of reading
// beyond the array.
const ModelCatalogRow& catalog_row(ProviderKind kind) { return kModelCatalog.at(static_cast<std::size_t>(kind)); }

// The stored choice for the id when there is one and it is not empty.
std::optional<std::string> stored_selection(const ProviderModelsFile& file, std::string_view id) {
    // Returns a copy, so the result stays valid after the file value is gone.
    auto it = file.selected.find(std::string(id));
    if (it == file.selected.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

}  // namespace

std::span<const std::string_view> provider_model_options(ProviderKind kind) { return catalog_row(kind).options; }

std::string_view provider_default_model(ProviderKind kind) { return catalog_row(kind).default_model; }

// Ids are turned into kinds here for requests that must name a known provider;
// choose_active_provider calls provider_kind_from_id itself, because an unknown stored id is no
// error there.
ProviderKind parse_provider_id(std::string_view text) {
    if (auto kind = provider_kind_from_id(text)) return *kind;
    throw AppError::invalid(fmt::format("unknown provider `{}`", text));
}

std::string model_for_provider(ProviderKind kind, std::optional<std::string_view> explicit_model) {
    // A usable explicit name returns before the stored file is consulted. A blank one such as "  "
    // is treated as if none had been given. The name is not checked against the options, so a
    // model newer than the catalogue can be used.
    if (explicit_model) {
        std::string_view trimmed = utf8::trim_white_space(*explicit_model);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    if (auto chosen = stored_selection(provider_models(), provider_id(kind))) return *chosen;
    return std::string(provider_default_model(kind));
}

std::string resolve_provider_selection(std::string_view provider_id_text) {
    return model_for_provider(parse_provider_id(provider_id_text));
}

// `selected` is taken as given, also when it is not among the options: a stored name that has left
// the catalogue still shows as the choice.
ProviderModelCatalogEntry provider_model_entry(ProviderKind kind, std::string selected) {
    ProviderModelCatalogEntry entry;
    entry.id = std::string(provider_id(kind));
    entry.display = std::string(provider_display_label(kind));
    for (std::string_view option : provider_model_options(kind)) entry.options.emplace_back(option);
    entry.selected = std::move(selected);
    entry.provider_default = std::string(provider_default_model(kind));
    // Derived from the options instead of being stored in the catalogue, so the two cannot
    // disagree.
    entry.freeform = entry.options.empty();
    return entry;
}

ProviderModelCatalogEntry set_provider_model(const ProviderModelSetReq& request) {
    // Parsed before the change begins, so an unknown provider leaves the stored choices alone. The
    // key used below is the id of the parsed kind.
    const ProviderKind kind = parse_provider_id(request.provider);
    const std::string model(utf8::trim_white_space(request.model));
    const std::string id(provider_id(kind));
    change_provider_models([&](ProviderModelsFile& file) {
        // Erasing brings the default back into use: for OpenAI, a request with the model "  "
        // makes later lookups give "gpt-5.6-luna". Erasing an id that has no choice does nothing.
        if (model.empty()) {
            file.selected.erase(id);
        } else {
            file.selected[id] = model;
        }
    });
    // After a removal the entry's `selected` is empty; the default is shown in its own field and
    // is not filled in here.
    return provider_model_entry(kind, model);
}

std::vector<ProviderModelCatalogEntry> provider_models_list() {
    // Read once before the loop, so all entries come from the same state of the file.
    const ProviderModelsFile file = provider_models();
    std::vector<ProviderModelCatalogEntry> out;
    for (const auto& info : provider_table()) {
        auto it = file.selected.find(std::string(info.id));
        out.push_back(provider_model_entry(info.kind, it == file.selected.end() ? std::string() : it->second));
    }
    return out;
}

std::optional<std::string> default_provider() { return provider_models().default_provider; }

bool global_key_stored(ProviderKind kind) {
    // Asked first, so a provider without a key costs no keyring access and logs nothing.
    if (!provider_stores_key(kind)) return false;
    try {
        // std::nullopt stands for no particular repository: only the key shared by all of them
        // counts here.
        return provider_api_key_get(kind, std::nullopt).has_value();
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::ai::models").debug("key lookup for {} failed: {}", provider_id(kind), e.what());
        return false;
    }
}

// Runs in three steps: collect the usable providers, try the preferred one, else take a turn. The
// candidates are worked out anew on each call, so a key added or a sign-in lost counts from the
// next call on.
std::optional<ActiveProviderChoice> choose_active_provider(const ActiveProviderProbes& probes) {
    using K = ProviderKind;
    // Copied once, so the hosted service's condition and the preference test below use the same
    // value even if the setting changes meanwhile.
    const std::optional<std::string> preferred = provider_models().default_provider;
    const bool core_preferred = preferred == std::optional<std::string>("zorvai_core");

    // The hosted service counts when it answers and the user chose it; the local agents when
    // they are signed in; every other provider when its key is stored.
    const ProviderAvailabilityFlags flags{.core_signed_in = probes.hosted_available,
                                          .core_entitled = core_preferred,
                                          .codex_local = probes.codex_authenticated,
                                          .claude_local = probes.claude_authenticated,
                                          .grok_local = probes.grok_authenticated};
    // Passes on only that a key is stored; the key itself stays out of the availability check.
    const ProviderKeyLookup stored_key = [](ProviderKind kind) -> std::optional<std::string> {
        if (!global_key_stored(kind)) return std::nullopt;
        return std::string();
    };
    std::vector<K> candidates;
    for (const auto& info : provider_table())
        if (provider_is_available(info.kind, flags, stored_key)) candidates.push_back(info.kind);
    // Must come before the rotation, which takes the front candidate and a remainder by count.
    if (candidates.empty()) return std::nullopt;
    const auto count = static_cast<std::uint64_t>(candidates.size());

    // A usable preferred provider returns here without moving the turn counter. A preferred id
    // that is unknown, or whose provider is not usable at the moment, falls through to the
    // rotation and stays stored.
    if (preferred) {
        auto kind = provider_kind_from_id(*preferred);
        if (kind && std::find(candidates.begin(), candidates.end(), *kind) != candidates.end())
            return ActiveProviderChoice{std::string(*preferred), model_for_provider(*kind), true, count};
    }

    // The turn is taken and counted in one step, so two choices at once take successive turns.
    K taken = candidates.front();
    // The choice must survive a failed save: `taken` holds the first candidate until the callback
    // sets it, and keeps the callback's pick if the failure comes afterwards.
    try {
        change_provider_models([&](ProviderModelsFile& file) {
            // With three candidates a counter of 7 takes index 1 and the next call, at 8, takes
            // index 2. The counter is stored unreduced, so when the number of candidates changes
            // the rotation goes on from another place but the index stays in range.
            taken = candidates[file.rr_counter % count];
            file.rr_counter += 1;
        });
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::ai::models").warn("ai provider rotation not saved: {}", e.what());
    }
    return ActiveProviderChoice{std::string(provider_id(taken)), model_for_provider(taken), false, count};
}

}  // namespace qm::ai

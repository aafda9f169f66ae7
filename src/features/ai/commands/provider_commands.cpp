/*
 * Settings handlers for provider keys, stored endpoints, the catalog and LM Studio detection. The
 * helpers at the top turn the raw arguments into a provider kind or a key scope before the job is
 * built, so an id that does not fit the command is refused without touching the store. The
 * handlers then use what the job hands back, or answer with an empty Answer when there is nothing
 * to return.
 */
#include "features/ai/commands/provider_commands.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/providers/provider_catalog.hpp"
#include "features/ai/providers/provider_endpoints.hpp"
#include "features/ai/providers/provider_key_binding.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider_readiness.hpp"

namespace qm::ai::commands {
namespace {

// A provider that keeps its key in the keyring. Unknown ids and keyless providers are refused
// with the sentence the settings show.
ai::ProviderKind key_provider(const std::string& text) {
    // The order matters: the optional is tested for an unknown id before it is dereferenced for
    // the keyless check.
    auto kind = ai::provider_kind_from_id(text);
    if (!kind) throw AppError::other(fmt::format("unknown provider `{}`", text));
    if (!ai::provider_stores_key(*kind)) throw AppError::other(ai::provider_key_note(*kind));
    return *kind;
}

// A blank repository names no repository: the key then serves every one.
std::optional<std::string> key_scope(const call::Args& args) {
    // An absent repository and a blank one both end as nullopt. Storing and removing share this
    // function, so the same argument names the same scope in both.
    auto repo = args.opt_abs_path("repo");
    if (repo && utf8::trim_white_space(*repo).empty()) repo.reset();
    return repo;
}

// A provider whose address the user stores: a custom endpoint or an Azure resource.
ai::ProviderKind endpoint_provider(const std::string& text) {
    auto kind = ai::provider_kind_from_id(text);
    if (!kind) throw AppError::other(fmt::format("unknown provider `{}`", text));
    // A known provider of the wrong sort is refused as invalid, while an unknown id above is
    // refused as other.
    if (!ai::provider_keeps_endpoint(*kind))
        throw AppError::invalid(fmt::format("{} has a fixed address; only the custom endpoint and Azure OpenAI keep one",
                                            ai::provider_display_label(*kind)));
    return *kind;
}

}  // namespace

call::Answer ai_provider_endpoint_get(call::Call& call) {
    call::Args args(call);
    const ai::ProviderKind kind = endpoint_provider(args.req<std::string>("provider"));
    // Two layers: the optional says whether an endpoint is stored, and only a present one is
    // unwrapped for the answer.
    auto endpoint = call::blocking_job([kind] { return ai::stored_provider_endpoint(kind); });
    if (!endpoint) return {};
    return *endpoint;
}

call::Answer ai_provider_endpoint_set(call::Call& call) {
    call::Args args(call);
    const ai::ProviderKind kind = endpoint_provider(args.req<std::string>("provider"));
    auto endpoint = args.opt<std::string>("endpoint");
    // Blank text counts as no endpoint and so means removal, as null does. Trimming serves the
    // test only: an address with spaces around it is passed on with them.
    if (endpoint && utf8::trim_white_space(*endpoint).empty()) endpoint.reset();
    // The string_view points into the string the closure owns, so it stays valid for the whole
    // store call. A conditional needs one common type, hence the explicit optional.
    return call::blocking_job([kind, endpoint = std::move(endpoint)] {
        return ai::store_provider_endpoint(kind, endpoint ? std::optional<std::string_view>(*endpoint) : std::nullopt);
    });
}

call::Answer ai_provider_key_set(call::Call& call) {
    call::Args args(call);
    auto provider = args.req<std::string>("provider");
    auto repo = key_scope(args);
    auto key = args.req<std::string>("key");
    // The provider is resolved before the job is built, so an unknown or keyless one never reaches
    // the key store.
    const ai::ProviderKind kind = key_provider(provider);
    call::blocking_job([kind, repo = std::move(repo), key = std::move(key)] {
        // The key itself is stored as typed; only a key with nothing in it is refused.
        if (utf8::trim_white_space(key).empty()) throw AppError::invalid("api key is empty");
        ai::provider_api_key_store(kind, repo, key);
    });
    return {};
}

call::Answer ai_provider_key_remove(call::Call& call) {
    call::Args args(call);
    auto provider = args.req<std::string>("provider");
    auto repo = key_scope(args);
    const ai::ProviderKind kind = key_provider(provider);
    // The kind and the scope together pick the key to erase; no fallback from a repository's key
    // to the shared one is made here.
    call::blocking_job([kind, repo = std::move(repo)] { ai::provider_api_key_erase(kind, repo); });
    return {};
}

call::Answer ai_providers_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return ai::ai_provider_catalog(); }));
}

call::Answer ai_lmstudio_detect(call::Call&) {
    return call::blocking_job([] { return ai::lmstudio_detect(); });
}

}  // namespace qm::ai::commands

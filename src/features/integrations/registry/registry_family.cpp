/*
 * Carries the shared work of the registry lookups: sending the request, sorting its outcome,
 * starting a result and choosing a provider. A provider's lookup calls `registry_get`, decodes the
 * body itself, and fills in the result that `registry_result` began. The lookup by kind builds the
 * family afresh and hands one member over to the caller. No state is shared between calls.
 */
#include "features/integrations/registry/registry_family.hpp"

#include <ctime>

#include <fmt/format.h>

#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/registry/registry_common.hpp"

namespace qm::integrations {

namespace registry_detail {

IntegrationResult<std::optional<std::string>> registry_get(std::string url, NotFound on_404,
                                                           const std::optional<std::string>& bearer) {
    auto answer = integration_send(integration_get(std::move(url), bearer));
    if (!answer) return std::unexpected(std::move(answer.error()));
    // Must come before the range check, which would turn the 404 into an error.
    if (answer->status == 404 && on_404 == NotFound::answer) return std::optional<std::string>();
    if (answer->status < 200 || answer->status > 299)
        return std::unexpected(IntegrationError::http(static_cast<std::uint16_t>(answer->status), std::move(answer->body)));
    // An empty 2xx body is still an engaged optional, so it stays distinct from the 404 above.
    return std::optional<std::string>(std::move(answer->body));
}

RegistryLatestResult registry_result(std::string_view kind, std::string name, std::string web_url) {
    RegistryLatestResult r;
    r.ecosystem = std::string(kind);
    r.name = std::move(name);
    r.web_url = std::move(web_url);
    return r;
}

}  // namespace registry_detail

std::vector<std::unique_ptr<RegistryProvider>> registry_family(std::shared_ptr<const IntegrationEnv> env) {
    std::vector<std::unique_ptr<RegistryProvider>> family;
    family.push_back(docker_hub_registry());
    // The only provider that takes `env`, so the pointer can be moved into it.
    family.push_back(ghcr_registry(std::move(env)));
    family.push_back(npm_registry());
    family.push_back(pypi_registry());
    family.push_back(crates_io_registry());
    family.push_back(maven_central_registry());
    family.push_back(homebrew_tap_registry());
    return family;
}

std::unique_ptr<RegistryProvider> registry_provider_by_kind(std::string_view kind,
                                                            std::shared_ptr<const IntegrationEnv> env) {
    // The temporary family lives until the loop ends; the match is moved out first and the other
    // providers are destroyed with the vector.
    for (auto& provider : registry_family(std::move(env)))
        if (provider->kind() == kind) return std::move(provider);
    return nullptr;
}

std::optional<std::string> maven_timestamp_text(std::int64_t millis) {
    // 1700000000123 becomes 1700000000, written as "2023-11-14T22:13:20+00:00"; -1500 becomes -1,
    // not -2.
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);  // toward zero
    std::tm tm{};
    if (gmtime_r(&seconds, &tm) == nullptr) return std::nullopt;
    // Widened before 1900 is added, so a very large `tm_year` cannot overflow an int.
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    if (year < 0 || year > 9999) return std::nullopt;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

}  // namespace qm::integrations

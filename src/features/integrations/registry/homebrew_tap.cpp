// Homebrew: a core formula's stable version from the formula API; a tap formula
// ("owner/tap/formula") only gets the link to its file, with no request made.
#include <fmt/format.h>

#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"
#include "features/integrations/registry/registry_common.hpp"
#include "features/integrations/registry_reply_records.hpp"

namespace qm::integrations {
namespace {

using namespace registry_detail;

IntegrationResult<RegistryLatestResult> brew_latest(std::string name) {
    if (name.empty()) return std::unexpected(IntegrationError::msg("brew formula is empty"));
    // Both branches below put the name into a URL without encoding it, so the check stands ahead
    // of the split.
    if (auto refused = refuse_raw_name(name)) return std::unexpected(std::move(*refused));
    if (name.find('/') != std::string::npos) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        // Takes at most three pieces: "acme/tools/widget" gives "acme", "tools" and "widget", and
        // text after a third slash is dropped.
        while (pieces.size() < 3) {
            const std::size_t slash = name.find('/', start);
            pieces.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            // Without this break, `start` would wrap from npos + 1 to 0 and the scan would begin
            // again: "acme/widget" would yield "acme", "widget", "acme" and pass the count check
            // below.
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // "owner/formula" names no tap, so there is no file to link to.
        if (pieces.size() < 3)
            return std::unexpected(IntegrationError::msg("brew tap formula must be '<owner>/<tap>/<formula>'"));
        const std::string& owner = pieces[0];
        const std::string& tap = pieces[1];
        const std::string& formula = pieces[2];
        // The result's name leaves out the tap, which only the link carries: "acme/tools/widget"
        // is named "acme/widget" and links to "/acme/homebrew-tools/blob/main/Formula/widget.rb".
        // The version stays unset.
        return registry_result(
            "brew", owner + "/" + formula,
            service_url(ServiceHost::github_web, fmt::format("/{}/homebrew-{}/blob/main/Formula/{}.rb", owner, tap, formula)));
    }
    auto body = registry_get(service_url(ServiceHost::homebrew, "/api/formula/" + name + ".json"), NotFound::answer);
    if (!body) return std::unexpected(std::move(body.error()));
    // An unknown core formula is a success without a version, under the name that was asked for.
    if (!*body) return registry_result("brew", name, service_url(ServiceHost::homebrew, "/formula/" + name));
    auto formula = decode_answer<Formula>(**body);
    if (!formula) return std::unexpected(std::move(formula.error()));
    RegistryLatestResult r =
        registry_result("brew", formula->name, service_url(ServiceHost::homebrew, "/formula/" + formula->name));
    // `versions` may be absent from the answer; the formula is then still returned, with its name
    // and link but no version.
    if (formula->versions) r.published_version = formula->versions->stable;
    return r;
}

}  // namespace

std::unique_ptr<RegistryProvider> homebrew_tap_registry() {
    return std::make_unique<FnRegistryProvider>("brew", brew_latest);
}

}  // namespace qm::integrations

/*
 * Builds links into monitoring services from a repository remote and a subject, without sending a
 * request. Each service has one free function that reads its settings, settles on a search term
 * and formats the URL; `FnObservabilityProvider` wraps such a function behind the common
 * interface. Settings are read when a link is asked for, not when the provider is built. Services
 * that can search by name fall back to `remote_slug` when the subject is blank, while Sentry and
 * PagerDuty insist on a subject.
 */
#include "features/integrations/observability/observability_family.hpp"

#include <functional>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"

namespace qm::integrations {
namespace {

using Env = std::shared_ptr<const IntegrationEnv>;
using LinkFn = std::function<IntegrationResult<ObservabilityLink>(const IntegrationEnv&, std::string, std::string)>;

// Adapts a link function to the provider interface, so a new service needs a function and a line
// in `observability_family` instead of a class. `env` must not be null, because `link`
// dereferences it without a test.
class FnObservabilityProvider final : public ObservabilityProvider {
public:
    FnObservabilityProvider(std::string_view id, std::string_view label, Env env, LinkFn fn)
        : id_(id), label_(label), env_(std::move(env)), fn_(std::move(fn)) {}
    std::string_view id() const override { return id_; }
    std::string_view label() const override { return label_; }
    IntegrationResult<ObservabilityLink> link(std::string repo_remote, std::string subject) const override {
        return fn_(*env_, std::move(repo_remote), std::move(subject));
    }

private:
    // Views, not copies: the texts passed in must outlive the provider. The string literals in
    // `observability_family` do.
    std::string_view id_;
    std::string_view label_;
    // Shared ownership keeps the environment alive as long as any provider uses it.
    Env env_;
    LinkFn fn_;
};

// A setting whose absence and emptiness mean the same.
std::string setting(const IntegrationEnv& env, std::string_view name) { return env.text(name).value_or(""); }

std::string trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

// The subject, or the remote's slug when the subject is blank.
std::string term_of(std::string_view subject, std::string_view remote) {
    // A subject of "  api " gives "api". When both subject and remote yield nothing the result is
    // empty, and the calling function decides what that means.
    std::string term = trimmed(subject);
    return term.empty() ? remote_slug(remote) : term;
}

ObservabilityLink made(std::string provider, std::string subject, std::string url) {
    return {std::move(provider), std::move(subject), std::move(url), false};
}

// Returns the bare `std::unexpected`, which converts to the result type of the caller and lets
// `logs` add to the error before returning it.
std::unexpected<IntegrationError> refused(std::string message) {
    return std::unexpected(IntegrationError::msg(std::move(message)));
}

// Nothing is inserted between host and path, so `path` must begin with "/". An empty subdomain
// selects the service's general address instead of producing a host with a leading dot.
std::string on_host(std::string_view subdomain, ServiceHost host, std::string_view path) {
    if (subdomain.empty()) return service_url(host, path);
    return fmt::format("https://{}.{}{}", subdomain, service_host(host), path);
}

// The release page needs both organization and project; with only one of them the link falls back
// to an issue search. Subject "abc123" with project "7" and an organization set gives
// "/releases/abc123/?project=7", otherwise "/issues/?query=release%3Aabc123". The organization
// alone still selects the subdomain.
IntegrationResult<ObservabilityLink> sentry(const IntegrationEnv& env, std::string, std::string subject) {
    const std::string org = setting(env, "QVX_SENTRY_ORG");
    const std::string project = setting(env, "QVX_SENTRY_PROJECT");
    const std::string term = trimmed(subject);
    if (term.empty()) return refused("Sentry link needs a commit SHA as subject");
    const std::string path = !org.empty() && !project.empty()
                                 ? fmt::format("/releases/{}/?project={}", term, project)
                                 : fmt::format("/issues/?query=release%3A{}", term);
    return made("sentry", "release:" + term, on_host(org, ServiceHost::sentry_web, path));
}

IntegrationResult<ObservabilityLink> datadog(const IntegrationEnv& env, std::string remote, std::string subject) {
    // Set but empty stays empty: the host is then "app." alone.
    const std::string site = env.text("QVX_DATADOG_SITE").value_or(std::string(service_host(ServiceHost::datadog_site)));
    const std::string term = term_of(subject, remote);
    if (term.empty()) return refused("Datadog link needs a service name or a repo remote");
    // The label keeps the readable term; only the copy placed in the URL is encoded.
    return made("datadog", "service:" + term,
                fmt::format("https://app.{}/apm/services/{}/overview", site, integration_encode(term)));
}

IntegrationResult<ObservabilityLink> newrelic(const IntegrationEnv& env, std::string remote, std::string subject) {
    const std::string account = setting(env, "QVX_NEWRELIC_ACCOUNT_ID");
    const std::string term = term_of(subject, remote);
    // The account is optional and comes first when set: account "42" and term "api" give
    // "?account=42&filter=api", and without the account "?filter=api" remains.
    const std::string query = account.empty() ? fmt::format("?filter={}", integration_encode(term))
                                              : fmt::format("?account={}&filter={}", account, integration_encode(term));
    return made("newrelic", "service:" + term, service_url(ServiceHost::newrelic_web, "/launcher/nr1-core.explorer" + query));
}

IntegrationResult<ObservabilityLink> pagerduty(const IntegrationEnv& env, std::string, std::string subject) {
    const std::string subdomain = setting(env, "QVX_PAGERDUTY_SUBDOMAIN");
    const std::string term = trimmed(subject);
    if (term.empty()) return refused("PagerDuty link needs a service id as subject");
    const std::string path = "/service-directory/" + term;
    // The two cases use different host constants, so the empty subdomain is handled here. Leaving
    // it to `on_host` would build the link on `pagerduty_domain` instead of `pagerduty_web`.
    return made("pagerduty", "service:" + term,
                subdomain.empty() ? service_url(ServiceHost::pagerduty_web, path)
                                  : on_host(subdomain, ServiceHost::pagerduty_domain, path));
}

// The "tag%3A" prefix is written already encoded, so only the term goes through
// `integration_encode`.
IntegrationResult<ObservabilityLink> opsgenie(const IntegrationEnv& env, std::string remote, std::string subject) {
    const std::string subdomain = setting(env, "QVX_OPSGENIE_SUBDOMAIN");
    const std::string term = term_of(subject, remote);
    return made("opsgenie", "tag:" + term,
                on_host(subdomain, ServiceHost::opsgenie_web, "/alert/list?query=tag%3A" + integration_encode(term)));
}

// Serves two kinds of log search behind one provider. The base address has no default and is
// checked first, so an unset one is reported before a blank subject is.
IntegrationResult<ObservabilityLink> logs(const IntegrationEnv& env, std::string remote, std::string subject) {
    const std::string backend = env.text("QVX_LOG_BACKEND").value_or("splunk");
    auto base = env.text("QVX_LOG_BASE_URL");
    if (!base) {
        constexpr std::string_view kExample = "https://splunk.example.com";
        auto missing = refused(fmt::format("set QVX_LOG_BASE_URL to your Splunk / Elastic base (e.g. {})", kExample));
        missing.error().kept.emplace_back(kExample);  // an example address, no secret of anyone's
        return missing;
    }
    while (!base->empty() && base->back() == '/') base->pop_back();
    // Trailing slashes have been removed from the base by now; both paths below start with "/", so
    // the join has exactly one.
    const std::string term = term_of(subject, remote);
    if (term.empty()) return refused("log search needs either a subject or a repo remote");
    // "kibana" and "elastic" are two names for the same path form. Any other value takes the
    // Splunk form, yet still appears in the link's provider name as "logs_" plus that value.
    const bool kibana = backend == "kibana" || backend == "elastic";
    const std::string path = kibana ? fmt::format("/app/discover#/?_a=(query:(language:kuery,query:'{}'))", integration_encode(term))
                                    : "/en-US/app/search/search?q=search%20" + integration_encode(term);
    return made("logs_" + backend, "query:" + term, *base + path);
}

}  // namespace

// Reduces a remote to "owner-repo" in lower case. "host:Acme/Web.App.git" loses ".git", splits
// into "Acme" and "Web.App", is joined as "Acme-Web.App" and ends as "acme-web-app". The result
// holds only a-z, 0-9, "_" and single inner dashes, or is empty.
std::string remote_slug(std::string_view remote) {
    std::string_view text = utf8::trim_white_space(remote);
    if (text.size() >= 4 && text.ends_with(".git")) text.remove_suffix(4);
    // Searching for either separator covers URL remotes as well as the "host:owner/repo" form,
    // where the owner follows a colon.
    const std::size_t last_sep = text.find_last_of("/:");
    std::string_view repo = last_sep == std::string_view::npos ? text : text.substr(last_sep + 1);
    std::string_view owner;
    if (last_sep != std::string_view::npos) {
        const std::string_view before = text.substr(0, last_sep);
        const std::size_t prev = before.find_last_of("/:");
        owner = prev == std::string_view::npos ? before : before.substr(prev + 1);
    }
    std::string joined;
    for (std::string_view piece : {owner, repo}) {
        // Skipping empty pieces avoids a stray dash: a bare "tool" has no owner and stays "tool".
        if (piece.empty()) continue;
        if (!joined.empty()) joined += '-';
        joined += piece;
    }
    std::string slug;
    // Works on bytes, so each byte of a non-ASCII letter counts as a character to replace, and the
    // run folds into one dash: "caféx" becomes "caf-x".
    for (char c : joined) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (c >= 'A' && c <= 'Z') slug += static_cast<char>(c - 'A' + 'a');
        else if (keep) slug += c;
        else if (!slug.ends_with('-')) slug += '-';  // runs of "-" fold into one
    }
    const std::size_t first = slug.find_first_not_of('-');
    // A slug that is empty or only a dash ends here; `substr` would throw on the npos position.
    if (first == std::string::npos) return {};
    // Cuts the dashes at both ends by index: in "-a-b-" the first kept position is 1 and the last
    // is 3, so 3 characters, "a-b", remain.
    return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

// The order here is the order in which the providers are listed. `env` is copied for each entry
// and moved only into the last one.
std::vector<std::unique_ptr<ObservabilityProvider>> observability_family(Env env) {
    std::vector<std::unique_ptr<ObservabilityProvider>> family;
    family.push_back(std::make_unique<FnObservabilityProvider>("sentry", "Sentry", env, sentry));
    family.push_back(std::make_unique<FnObservabilityProvider>("datadog", "Datadog", env, datadog));
    family.push_back(std::make_unique<FnObservabilityProvider>("newrelic", "New Relic", env, newrelic));
    family.push_back(std::make_unique<FnObservabilityProvider>("pagerduty", "PagerDuty", env, pagerduty));
    family.push_back(std::make_unique<FnObservabilityProvider>("opsgenie", "Opsgenie", env, opsgenie));
    // The id stays "splunk_elastic" whatever backend is configured; the links it makes name the
    // backend instead.
    family.push_back(std::make_unique<FnObservabilityProvider>("splunk_elastic", "Splunk / Elastic (read-only logs)",
                                                               std::move(env), logs));
    return family;
}

// Matches the id exactly and returns null when no provider has it. The match is moved out before
// the temporary family is destroyed.
std::unique_ptr<ObservabilityProvider> parse_observability_provider(std::string_view id, Env env) {
    for (auto& provider : observability_family(std::move(env)))
        if (provider->id() == id) return std::move(provider);
    return nullptr;
}

}  // namespace qm::integrations

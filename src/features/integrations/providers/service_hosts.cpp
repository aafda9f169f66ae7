/*
 * Maps each outside service to a fixed host name and builds https addresses from that table.
 * service_url() takes its host from service_host(), so a host is changed in one place for both.
 */
#include "features/integrations/providers/service_hosts.hpp"

namespace qm::integrations {

// The views refer to string literals, so they stay valid for the whole run and need no copy. Some
// entries are only the tail of a host; service_url() cannot put a label in front of them, so such
// an address has to be joined from this view.
std::string_view service_host(ServiceHost host) {
    using H = ServiceHost;
    switch (host) {
        case H::cloudflare_api: return "api.cloudflare.com";
        case H::cloudflare_dashboard: return "dash.cloudflare.com";
        case H::render_api: return "api.render.com";
        case H::render_dashboard: return "dashboard.render.com";
        case H::vercel_api: return "api.vercel.com";
        case H::netlify_api: return "api.netlify.com";
        case H::fly_api: return "api.fly.io";
        case H::fly_web: return "fly.io";
        case H::fly_app_domain: return "fly.dev";
        case H::railway_api: return "backboard.railway.app";
        case H::railway_web: return "railway.app";
        case H::aws_console: return "console.aws.amazon.com";
        case H::gcp_console: return "console.cloud.google.com";
        case H::azure_devops: return "dev.azure.com";
        case H::docker_hub: return "hub.docker.com";
        case H::ghcr: return "ghcr.io";
        case H::npm_registry: return "registry.npmjs.org";
        case H::npm_web: return "www.npmjs.com";
        case H::pypi: return "pypi.org";
        case H::crates: return "crates.io";
        case H::maven_search: return "search.maven.org";
        case H::maven_web: return "central.sonatype.com";
        case H::homebrew: return "formulae.brew.sh";
        case H::github_web: return "github.com";
        case H::sentry_web: return "sentry.io";
        case H::pagerduty_web: return "app.pagerduty.com";
        case H::pagerduty_domain: return "pagerduty.com";
        case H::datadog_site: return "datadoghq.com";
        case H::opsgenie_web: return "app.opsgenie.com";
        case H::newrelic_web: return "one.newrelic.com";
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return {};
}

std::string service_url(ServiceHost host, std::string_view path) {
    std::string url = "https://";
    url += service_host(host);
    url += path;
    return url;
}

}  // namespace qm::integrations

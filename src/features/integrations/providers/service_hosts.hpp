#pragma once
// The hosts of the outside services the integration providers ask or link to: one table,
// compiled in, every address https. Nothing a user or a repository supplies can change them;
// tests reach servers on 127.0.0.1 under these same names through the HTTP client's test seam.
#include <string>
#include <string_view>

namespace qm::integrations {

enum class ServiceHost {
    cloudflare_api,
    cloudflare_dashboard,
    render_api,
    render_dashboard,
    vercel_api,
    netlify_api,
    fly_api,
    fly_web,
    fly_app_domain,  // where the service publishes an application: "{app}.{domain}"
    railway_api,
    railway_web,
    aws_console,  // behind the region: "{region}.{host}"
    gcp_console,
    azure_devops,
    docker_hub,
    ghcr,  // also the name container images are found under in workflow files
    npm_registry,
    npm_web,
    pypi,
    crates,
    maven_search,
    maven_web,
    homebrew,
    github_web,  // also the name remote addresses are matched against
    sentry_web,
    pagerduty_web,
    pagerduty_domain,  // behind an account's subdomain
    datadog_site,      // the default site; a setting may name another
    opsgenie_web,
    newrelic_web,
};

std::string_view service_host(ServiceHost host);

// "https://" + the host + `path` (which begins with "/" or "?", or is empty).
std::string service_url(ServiceHost host, std::string_view path);

}  // namespace qm::integrations

// Deep links: the remote's slug, and each provider's link with its settings set, empty and unset.
#include <gtest/gtest.h>

#include "features/integrations/observability/observability_family.hpp"

namespace qm::integrations {
namespace {

// The slug keeps the last two path parts, joined by a hyphen and lowercased, after outer blanks
// and a final .git go. Underscores survive, while a run of other characters becomes one hyphen and
// hyphens at either end are dropped. So "Acme/My.App.git" gives acme-my-app, and in "café/x" the
// accented letter and the slash together give the single hyphen of caf-x. A remote with one part
// gives that part, and one with nothing usable gives an empty slug.
TEST(RemoteSlug, OwnerAndRepositoryInLowerCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://github.com/Acme/My.App.git", "acme-my-app"},
        {"git@github.com:Acme/Web-App.git", "acme-web-app"},
        {"  ssh://host/group/sub/Repo_1  ", "sub-repo_1"},
        {"plain", "plain"},
        {"", ""},
        {".git", ""},
        {"https://host/--a--/b--", "a-b"},
        {"https://host/caf\u00e9/x", "caf-x"},
    };
    // A failed EXPECT lets the loop go on, so the remote is printed to tell which row it was.
    for (const auto& [remote, slug] : cases) EXPECT_EQ(remote_slug(remote), slug) << remote;
}

// A row must fill link_provider when it expects a link, because an empty one sends it down the
// failure branch, where url_or_error is read as the error sentence and link_subject is not looked
// at. A setting left out of vars is unset, which is a different case from one mapped to an empty
// string.
struct LinkCase {
    std::string provider;
    std::map<std::string, std::string> vars;
    std::string remote, subject;
    std::string url_or_error, link_provider, link_subject;  // link_provider empty: a failure
};

TEST(ObservabilityLinks, EachProviderBuildsItsLink) {
    // This remote has the slug acme-web-app. The Datadog, Opsgenie and Splunk rows fall back to it
    // when the subject is empty. Sentry and PagerDuty are given it together with a blank subject
    // to show that they refuse instead of using it.
    const std::string remote = "git@github.com:Acme/Web-App.git";
    const std::vector<LinkCase> cases = {
        {"sentry", {}, "", "  abc123  ", "https://sentry.io/issues/?query=release%3Aabc123", "sentry", "release:abc123"},
        {"sentry", {{"QVX_SENTRY_PROJECT", "p1"}}, "", "abc", "https://sentry.io/issues/?query=release%3Aabc", "sentry",
         "release:abc"},
        {"sentry", {{"QVX_SENTRY_ORG", "acme"}}, "", "abc", "https://acme.sentry.io/issues/?query=release%3Aabc",
         "sentry", "release:abc"},
        {"sentry", {{"QVX_SENTRY_ORG", "acme"}, {"QVX_SENTRY_PROJECT", "p1"}}, "", "abc",
         "https://acme.sentry.io/releases/abc/?project=p1", "sentry", "release:abc"},
        {"sentry", {{"QVX_SENTRY_ORG", ""}}, remote, " ", "Sentry link needs a commit SHA as subject", "", ""},
        {"pagerduty", {}, "", "P123", "https://app.pagerduty.com/service-directory/P123", "pagerduty", "service:P123"},
        {"pagerduty", {{"QVX_PAGERDUTY_SUBDOMAIN", "acme"}}, "", "P1", "https://acme.pagerduty.com/service-directory/P1",
         "pagerduty", "service:P1"},
        {"pagerduty", {}, remote, "", "PagerDuty link needs a service id as subject", "", ""},
        {"datadog", {}, remote, "", "https://app.datadoghq.com/apm/services/acme-web-app/overview", "datadog",
         "service:acme-web-app"},
        {"datadog", {{"QVX_DATADOG_SITE", "datadoghq.eu"}}, "", "api gateway/beta",
         "https://app.datadoghq.eu/apm/services/api%20gateway%2Fbeta/overview", "datadog", "service:api gateway/beta"},
        {"datadog", {{"QVX_DATADOG_SITE", ""}}, "", "x", "https://app./apm/services/x/overview", "datadog", "service:x"},
        {"datadog", {}, "", "", "Datadog link needs a service name or a repo remote", "", ""},
        {"opsgenie", {}, "", "", "https://app.opsgenie.com/alert/list?query=tag%3A", "opsgenie", "tag:"},
        {"opsgenie", {{"QVX_OPSGENIE_SUBDOMAIN", "acme"}}, remote, "",
         "https://acme.app.opsgenie.com/alert/list?query=tag%3Aacme-web-app", "opsgenie", "tag:acme-web-app"},
        {"newrelic", {{"QVX_NEWRELIC_ACCOUNT_ID", "42"}}, "", "web app",
         "https://one.newrelic.com/launcher/nr1-core.explorer?account=42&filter=web%20app", "newrelic",
         "service:web app"},
        {"newrelic", {{"QVX_NEWRELIC_ACCOUNT_ID", ""}}, "", "web",
         "https://one.newrelic.com/launcher/nr1-core.explorer?filter=web", "newrelic", "service:web"},
        {"splunk_elastic", {}, "", "",
         "set QVX_LOG_BASE_URL to your Splunk / Elastic base (e.g. https://splunk.example.com)", "", ""},
        {"splunk_elastic", {{"QVX_LOG_BASE_URL", "https://logs.test///"}}, "", "",
         "log search needs either a subject or a repo remote", "", ""},
        {"splunk_elastic", {{"QVX_LOG_BASE_URL", "https://logs.test///"}}, remote, "",
         "https://logs.test/en-US/app/search/search?q=search%20acme-web-app", "logs_splunk", "query:acme-web-app"},
        {"splunk_elastic", {{"QVX_LOG_BASE_URL", "http://kb.test"}, {"QVX_LOG_BACKEND", "kibana"}}, "", "a b",
         "http://kb.test/app/discover#/?_a=(query:(language:kuery,query:'a%20b'))", "logs_kibana", "query:a b"},
        {"splunk_elastic", {{"QVX_LOG_BASE_URL", "http://kb.test"}, {"QVX_LOG_BACKEND", "Kibana"}}, "", "a",
         "http://kb.test/en-US/app/search/search?q=search%20a", "logs_Kibana", "query:a"},
        {"splunk_elastic", {{"QVX_LOG_BASE_URL", "http://kb.test"}, {"QVX_LOG_BACKEND", ""}}, "", "a",
         "http://kb.test/en-US/app/search/search?q=search%20a", "logs_", "query:a"},
    };
    for (const LinkCase& c : cases) {
        // The trace names the row in any failure below, including one from the ASSERT lines, which
        // end the test before later rows run.
        SCOPED_TRACE(c.provider + " " + c.url_or_error);
        // A fresh environment for each row keeps one row's settings out of the next. The parsed
        // provider is used without a check, so a row has to name a known provider id.
        auto link = parse_observability_provider(c.provider, std::make_shared<FixedEnv>(c.vars))->link(c.remote, c.subject);
        // The result is asserted to be a failure before its error is read, and further down
        // asserted to be a link before its members are read.
        if (c.link_provider.empty()) {
            ASSERT_FALSE(link);
            EXPECT_EQ(integration_error_text(link.error()), c.url_or_error);
            continue;
        }
        ASSERT_TRUE(link) << integration_error_text(link.error());
        EXPECT_EQ(link->url, c.url_or_error);
        EXPECT_EQ(link->provider, c.link_provider);
        EXPECT_EQ(link->subject, c.link_subject);
        EXPECT_FALSE(link->verified);
    }
}

}  // namespace
}  // namespace qm::integrations

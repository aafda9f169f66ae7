#include "features/security/scans/vuln.hpp"

#include <map>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::security {

namespace {

using Clock = std::chrono::steady_clock;

struct Query {
    const SbomEntry* entry;
    std::string ecosystem;
    std::string version;
};

struct Details {
    std::string summary = "(no summary)";
    std::string severity = "unknown";
};

// What one vulnerability object says of itself.
Details details_of(const nlohmann::json& v) {
    Details d;
    if (!v.is_object()) return d;
    if (auto s = v.find("summary"); s != v.end() && s->is_string()) d.summary = s->get<std::string>();
    if (auto db = v.find("database_specific"); db != v.end() && db->is_object())
        if (auto sev = db->find("severity"); sev != db->end() && sev->is_string())
            d.severity = utf8::to_lower(sev->get<std::string>());
    return d;
}

bool carries_details(const nlohmann::json& v) {
    return v.is_object() && (v.contains("summary") || v.contains("database_specific"));
}

std::uint64_t ms_since(Clock::time_point t) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

}  // namespace

std::string_view osv_ecosystem(std::string_view ecosystem) {
    if (ecosystem == "npm") return "npm";
    if (ecosystem == "pypi") return "PyPI";
    if (ecosystem == kCargoEcosystem) return kCargoEcosystem;
    if (ecosystem == "packagist") return "Packagist";
    if (ecosystem == "go") return "Go";
    return {};
}

std::string normalise_query_version(std::string_view version) {
    std::size_t i = 0;
    while (i < version.size() && std::string_view("=^~<>").find(version[i]) != std::string_view::npos) ++i;
    return std::string(utf8::trim_white_space(version.substr(i)));
}

VulnScanReport scan_sbom_for_vulns(const std::vector<SbomEntry>& sbom, const VulnScanOptions& options) {
    const auto started = Clock::now();
    VulnScanReport report;
    if (sbom.empty()) {
        report.elapsed_ms = ms_since(started);
        return report;
    }
    std::vector<Query> queries;
    nlohmann::json body_queries = nlohmann::json::array();
    for (const SbomEntry& e : sbom) {
        if (utf8::trim_white_space(e.version).empty()) continue;
        std::string_view eco = osv_ecosystem(e.ecosystem);
        if (eco.empty()) continue;
        Query q{&e, std::string(eco), normalise_query_version(e.version)};
        body_queries.push_back({{"package", {{"ecosystem", q.ecosystem}, {"name", e.name}}}, {"version", q.version}});
        queries.push_back(std::move(q));
    }
    report.queried = static_cast<std::uint32_t>(queries.size());
    auto degrade = [&](std::string reason) {
        report.findings.clear();
        report.degraded = true;
        report.degraded_reason = std::move(reason);
        report.elapsed_ms = ms_since(started);
        return report;
    };
    const std::string body = nlohmann::json{{"queries", body_queries}}.dump();
    const auto deadline = started + options.timeout;

    std::optional<http::Client> client;
    try {
        client.emplace();
    } catch (const std::exception& e) {
        return degrade(fmt::format("the HTTP client could not be built: {}", e.what()));
    }
    auto request = [&](std::string method, std::string url, std::string payload) {
        http::Request r;
        r.method = std::move(method);
        r.url = std::move(url);
        r.body = std::move(payload);
        if (!r.body.empty()) r.headers.push_back({"Content-Type", "application/json"});
        r.send_user_agent = false;
        r.follow_redirects = false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        r.timeout = std::max(left, std::chrono::milliseconds(1));
        r.connect_timeout = std::min(r.connect_timeout, r.timeout);
        return client->send(r);
    };

    http::Response answer;
    try {
        answer = request("POST", options.api_base + "/v1/querybatch", body);
    } catch (const std::exception& e) {
        return degrade(fmt::format("network error: {}", e.what()));
    }
    if (answer.status < 200 || answer.status > 299)
        return degrade(fmt::format("osv returned HTTP {}", http::status_text(answer.status)));
    // A body that is not JSON (or was cut short) says nothing about the dependencies: that is no
    // clean bill of health.
    nlohmann::json doc = nlohmann::json::parse(answer.body, nullptr, false);
    if (doc.is_discarded()) return degrade("osv returned an answer that is not JSON");
    if (!doc.is_object()) {
        report.elapsed_ms = ms_since(started);
        return report;
    }
    auto results = doc.find("results");
    if (results == doc.end() || !results->is_array() || results->empty()) {
        report.elapsed_ms = ms_since(started);
        return report;
    }

    // The batch endpoint lists ids only; the details of each distinct id are asked for once.
    std::map<std::string, Details> fetched;
    auto fetch_details = [&](const std::string& id) -> Details {
        if (auto it = fetched.find(id); it != fetched.end()) return it->second;
        Details d;
        if (!id.empty() && Clock::now() < deadline) {
            try {
                http::Response r = request("GET", options.api_base + "/v1/vulns/" + url::encode_component(id), "");
                if (r.status >= 200 && r.status <= 299) {
                    nlohmann::json v = nlohmann::json::parse(r.body, nullptr, false);
                    if (!v.is_discarded()) d = details_of(v);
                }
            } catch (const std::exception&) {
            }
        }
        fetched.emplace(id, d);
        return d;
    };

    for (std::size_t i = 0; i < results->size() && i < queries.size(); ++i) {
        const nlohmann::json& result = (*results)[i];
        if (!result.is_object()) continue;
        auto vulns = result.find("vulns");
        if (vulns == result.end() || !vulns->is_array() || vulns->empty()) continue;
        const SbomEntry& e = *queries[i].entry;
        for (const nlohmann::json& v : *vulns) {
            VulnFinding f;
            f.package = e.name;
            f.version = e.version;
            f.ecosystem = e.ecosystem;
            if (v.is_object())
                if (auto id = v.find("id"); id != v.end() && id->is_string()) f.vuln_id = id->get<std::string>();
            Details d = carries_details(v) || f.vuln_id.empty() ? details_of(v) : fetch_details(f.vuln_id);
            f.summary = std::move(d.summary);
            f.severity = std::move(d.severity);
            report.findings.push_back(std::move(f));
        }
    }
    report.elapsed_ms = ms_since(started);
    return report;
}

}  // namespace qm::security

/*
 * Asks public package registries for a package's newest version and pairs it with a link to the
 * package's page. A public function builds the request address and the link, look_up sends the GET
 * and parses the body, and a reader passed in as a function picks the version out of the JSON. An
 * AppError from the request ends up in the record's `error`, so callers test the record instead of
 * catching. Two cases answer without a request: an unusable Docker Hub name, and GHCR.
 */
#include "features/toolbox/connect/registries.hpp"

#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "features/toolbox/connect/json_read.hpp"
#include "features/toolbox/connect/toolbox_http.hpp"

namespace qm::toolbox {
namespace {

using ReadVersion = std::function<std::optional<std::string>(const nlohmann::json&)>;

// Takes json_at's result as it comes: a null pointer, a number and JSON null all become no
// version.
std::optional<std::string> text_at(const nlohmann::json* v) {
    return v && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
}

// One anonymous GET of `request_url`; the version `read` finds in the answer. An answer that is
// not JSON reads as an empty object.
RegistryVersionInfo look_up(std::string registry, std::string name, const std::string& request_url, std::string url,
                            const ReadVersion& read) {
    RegistryVersionInfo info{std::move(registry), std::move(name), std::nullopt, std::move(url), std::nullopt};
    std::string body;
    try {
        body = toolbox_http_get_json(request_url, std::nullopt);
    } catch (const AppError& e) {
        info.error = e.text();
        return info;
    }
    // Stays an empty object when the parse throws; `read` then finds nothing, and the record has
    // neither a version nor an error.
    nlohmann::json answer = nlohmann::json::object();
    try {
        answer = toolbox_parse_json(body);
    } catch (const AppError&) {
    }
    info.current_version = read(answer);
    return info;
}

// The version as the JSON string at the path of `steps` in the answer.
template <class... Steps>
ReadVersion version_at(Steps... steps) {
    // The steps are captured by value because the reader runs later, inside look_up; the names are
    // string literals, so copying their pointers is enough.
    return [=](const nlohmann::json& answer) { return text_at(json_at(answer, {JsonStep(steps)...})); };
}

}  // namespace

RegistryVersionInfo registry_npm(const std::string& package) {
    // Encoding keeps a scoped name in one path segment: "@types/node" is requested as
    // "%40types%2Fnode", while the page link keeps the name as written.
    return look_up("npm", package, "https://registry.npmjs.org/" + percent_encode(package) + "/latest",
                   "https://www.npmjs.com/package/" + package, version_at("version"));
}

RegistryVersionInfo registry_pypi(const std::string& package) {
    return look_up("pypi", package, "https://pypi.org/pypi/" + percent_encode(package) + "/json",
                   "https://pypi.org/project/" + package + "/", version_at("info", "version"));
}

RegistryVersionInfo registry_crates(const std::string& crate_name) {
    // The stable version when the answer has that member at all, else the newest one.
    return look_up("crates.io", crate_name, "https://crates.io/api/v1/crates/" + percent_encode(crate_name),
                   "https://crates.io/crates/" + crate_name, [](const nlohmann::json& answer) {
                       // json_at gives a null pointer for an absent member but a valid one for
                       // JSON null, so a null stable version is chosen here and reads as no
                       // version.
                       const nlohmann::json* stable = json_at(answer, {"crate", "max_stable_version"});
                       return text_at(stable ? stable : json_at(answer, {"crate", "max_version"}));
                   });
}

RegistryVersionInfo registry_maven(const std::string& group_id, const std::string& artifact_id) {
    // The %22 in the template are quotes already encoded, so just the two ids go through
    // percent_encode. One row is requested, and element 0 is the one read.
    return look_up("maven-central", group_id + ":" + artifact_id,
                   fmt::format("https://search.maven.org/solrsearch/select?q=g:%22{}%22+AND+a:%22{}%22&rows=1&wt=json",
                               percent_encode(group_id), percent_encode(artifact_id)),
                   "https://central.sonatype.com/artifact/" + group_id + "/" + artifact_id,
                   version_at("response", "docs", 0u, "latestVersion"));
}

RegistryVersionInfo registry_docker_hub(const std::string& name) {
    // "nginx" becomes "library/nginx"; a name that has a slash, such as "team/app", stays as it
    // is.
    const std::string repository = name.find('/') == std::string::npos ? "library/" + name : name;
    const std::string url = "https://hub.docker.com/r/" + repository;
    // Each segment is sent encoded, so nothing in a name can reach another path.
    std::string encoded;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = repository.find('/', start);
        // After a trailing slash `start` equals the length and substr gives an empty segment, so
        // "team/" is refused, as is an empty name, which has become "library/".
        const std::string segment = repository.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return {"docker-hub", name, std::nullopt, url, "invalid repository name"};
        if (!encoded.empty()) encoded += '/';
        encoded += percent_encode(segment);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return look_up("docker-hub", name,
                   "https://hub.docker.com/v2/repositories/" + encoded + "/tags?page_size=1&ordering=last_updated", url,
                   version_at("results", 0u, "name"));
}

RegistryVersionInfo registry_homebrew(const std::string& formula) {
    return look_up("homebrew", formula, "https://formulae.brew.sh/api/formula/" + percent_encode(formula) + ".json",
                   "https://formulae.brew.sh/formula/" + formula, version_at("versions", "stable"));
}

RegistryVersionInfo registry_ghcr(const std::string& name) {
    return {"ghcr", name, std::nullopt, "https://github.com/" + name + "/pkgs/container",
            "GHCR live lookup requires a GitHub token (use the browse link)"};
}

}  // namespace qm::toolbox

// One HTTP workbench run with a 1 MiB answer, from the command's call to its reply, against
// `curl` fetching the same answer from the same server on this machine; asserts nothing about
// time.
//
// Ours: `addon_http_execute` called through the dispatcher as the window calls it, for an
// installed add-on (the echo component, which answers the exchange summary it is handed): the
// host checks the add-on, reads the environment, parses the request, sends it, hashes the 1 MiB
// body, writes the history and the audit entries and runs the add-on. Theirs: the `curl -s -o
// /dev/null` process for the same URL. The runs alternate (ours, theirs, ours, ...) so that both meet the same machine; the
// minimum and the median of each are printed with their ratios (ours / theirs). The echoed
// summary must name the 1,048,576 bytes and their SHA-256, else the benchmark fails.
//
//   qm_addons_http_bench [runs]   (default 15; needs curl and the test build's echo component)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../bench_timing.hpp"
#include "addon_doubles.hpp"
#include "addon_packer.hpp"
#include "core/platform/digest.hpp"
#include "dispatch_call.hpp"
#include "features/addons/host/host.hpp"
#include "local_server.hpp"
#include "recording_app.hpp"
#include "temp_env.hpp"

using namespace qm;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = 1048576;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    try {
        test::NoProxy no_proxy;  // its own HOME and XDG folders, and no proxy between us and the server
        const std::string body(kMiB, 'm');
        test::LocalServer server([&](httplib::Server& s) {
            s.Get("/mib", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/octet-stream"); });
        });
        const std::string url = "http://localhost:" + std::to_string(server.port()) + "/mib";

        test::TestHostServices doubles;
        auto host = addons::build_extension_runtime(no_proxy.env.root() / "extensions", doubles.services());
        auto app = std::make_shared<test::RecordingApp>();
        app->managed().manage(host);
        auto invoke = [&](const std::string& name, const json& args) {
            auto wire = test::start_call<json>(name, args, app)->wait();
            if (!wire.ok) throw std::runtime_error(name + " failed: " + wire.text);
            return wire.value();
        };

        using addons::CapabilityId;
        test::TestPackage p("acme.bench", "1.0.0");
        p.files["component.wasm"] = test::read_file(test::build_dir() / "wasm-components" / "echo.wasm");
        p.manifest.capabilities = {{CapabilityId::SecretUse, true, {"http-contract"}},
                                   {CapabilityId::EvidenceWrite, true, {}},
                                   {CapabilityId::WorkspaceRead, true, {"selected-repository"}},
                                   {CapabilityId::NetworkDomain, true, {"localhost"}}};
        auto& check = p.manifest.commands.at(0);
        check.id = "acme.bench.fetch";
        check.accepts_input = true;
        check.required_capabilities = {CapabilityId::SecretUse, CapabilityId::EvidenceWrite, CapabilityId::NetworkDomain,
                                       CapabilityId::WorkspaceRead};
        check.http_source = addons::HttpSource{"exchange", "bench-history"};
        invoke("addon_package_enable_developer_mode", {{"durationMinutes", 30}, {"acknowledgedRisk", true}});
        invoke("addon_package_install", {{"packagePath", p.write(no_proxy.env.root() / "inbox").string()}});
        invoke("addon_registry_set_permissions",
               {{"addonId", "acme.bench"}, {"approvedCapabilities", {"secret.use", "evidence.write", "network.domain", "workspace.read"}}});
        invoke("addon_registry_set_enabled", {{"addonId", "acme.bench"}, {"enabled", true}});
        const json target = {{"addonId", "acme.bench"}, {"commandId", "acme.bench.fetch"}};
        json environment = target;
        environment["input"] = {{"name", "bench"}, {"variables", json::object()}, {"secretNames", json::array()}};
        invoke("addon_http_environment_save", environment);
        json run = target;
        run["arguments"] = json::array({{{"name", "bundle"}, {"value", {{"type", "text"}, {"value", "### mib\nGET " + url + "\n"}}}}});
        run["repositoryPath"] = nullptr;
        run["run"] = {{"requestName", "mib"}, {"environmentName", "bench"}};

        const std::string expected = fmt::format("Response: {} bytes\nSHA-256: {}\n", kMiB, digest::sha256_hex(body));
        std::vector<double> ours, theirs;
        for (int i = 0; i < runs; ++i) {
            auto start = bench::Clock::now();
            const json answer = invoke("addon_http_execute", run);
            ours.push_back(bench::ms_since(start));
            std::string summary;
            for (const auto& v : answer["values"])
                if (v["name"] == "exchange") summary = v["value"]["value"].get<std::string>();
            if (summary.find(expected) == std::string::npos) {
                std::fprintf(stderr, "the summary does not name the answer: %s\n", answer.dump().substr(0, 400).c_str());
                return 1;
            }
            start = bench::Clock::now();
            bench::run_output({"curl", "-s", "-o", "/dev/null", url});
            theirs.push_back(bench::ms_since(start));
        }
        const double our_min = *std::min_element(ours.begin(), ours.end());
        const double their_min = *std::min_element(theirs.begin(), theirs.end());
        fmt::print("HTTP workbench, 1 MiB answer ({} alternating runs each)\n", runs);
        fmt::print("  addon_http_execute   min {:8.1f} ms   median {:8.1f} ms\n", our_min, median(ours));
        fmt::print("  curl                 min {:8.1f} ms   median {:8.1f} ms\n", their_min, median(theirs));
        fmt::print("  ratio (ours / curl)  min {:8.2f}      median {:8.2f}\n", our_min / their_min, median(ours) / median(theirs));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm_addons_http_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}

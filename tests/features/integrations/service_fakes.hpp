#pragma once
// One TLS server on 127.0.0.1 answering under the hosts of the deploy and registry services,
// trusted and reached through the HTTP client's test variables.
#include <string>
#include <vector>

#include "core/platform/http_client.hpp"
#include "fake_forge.hpp"
#include "temp_env.hpp"

namespace qm::test {

class ServiceFakes {
public:
    ServiceFakes() {
        ca_.write_pem(dir_.path() / "ca.pem");
        const std::vector<std::string> hosts = {
            "api.cloudflare.com", "api.render.com", "api.vercel.com", "api.netlify.com", "api.fly.io",
            "backboard.railway.app", "hub.docker.com", "ghcr.io", "registry.npmjs.org", "pypi.org",
            "crates.io", "search.maven.org", "formulae.brew.sh"};
        server_ = std::make_unique<FakeForge>(ca_, hosts);
        std::string map;
        for (const auto& h : hosts) map += (map.empty() ? "" : ",") + h + "=127.0.0.1:" + std::to_string(server_->port());
        no_proxy_.env.set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        no_proxy_.env.set(http::kTestHostMapVar, map);
    }
    FakeForge& server() { return *server_; }
    TempEnv& env() { return no_proxy_.env; }

private:
    NoProxy no_proxy_;
    TempDir dir_{"qm-service-fakes"};
    TestCa ca_;
    std::unique_ptr<FakeForge> server_;
};

}  // namespace qm::test

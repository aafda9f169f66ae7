// The container registry lookup against a real registry (docker-registry over TLS on 127.0.0.1,
// answering under GHCR's host) holding one image under three tags that skopeo pushed from an OCI
// layout this test writes.
#include <openssl/sha.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "background.hpp"
#include "core/platform/http_client.hpp"
#include "features/integrations/registry/registry_family.hpp"
#include "git_repo.hpp"
#include "local_server.hpp"
#include "ports.hpp"
#include "temp_env.hpp"
#include "test_ca.hpp"

namespace qm::integrations {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives 64 lowercase digits, two for each of the 32 bytes. The padding matters: byte 0x0a must
// become "0a", or the digest would be too short and name no blob.
std::string sha256_hex(const std::string& data) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    std::string hex;
    for (unsigned char c : d) hex += fmt::format("{:02x}", c);
    return hex;
}

// An OCI layout of one image without layers, tagged with each of `tags`.
void write_layout(const fs::path& dir, const std::vector<std::string>& tags) {
    // Kept as one exact string because its digest and size go into the manifest; changing a single
    // byte later would make the two disagree.
    const std::string config = R"({"architecture":"amd64","os":"linux","rootfs":{"type":"layers","diff_ids":[]}})";
    // Doubled braces are literal braces to fmt, and the two single pairs take the config's digest
    // and length. The manifest therefore has to be built after the config.
    const std::string manifest = fmt::format(
        R"({{"schemaVersion":2,"mediaType":"application/vnd.oci.image.manifest.v1+json",)"
        R"("config":{{"mediaType":"application/vnd.oci.image.config.v1+json","digest":"sha256:{}","size":{}}},"layers":[]}})",
        sha256_hex(config), config.size());
    // Blobs are stored under their own digest, which is how a reader gets from index to manifest
    // and from manifest to config.
    fs::create_directories(dir / "blobs" / "sha256");
    test::write_file(dir / "blobs" / "sha256" / sha256_hex(config), config);
    test::write_file(dir / "blobs" / "sha256" / sha256_hex(manifest), manifest);
    test::write_file(dir / "oci-layout", R"({"imageLayoutVersion":"1.0.0"})");
    // One index entry for each tag, all pointing to the same manifest digest, so three tags need
    // only two blobs. The ref.name annotation is what skopeo matches against the tag at the end of
    // an "oci:" source.
    std::string entries;
    for (const auto& tag : tags)
        entries += fmt::format(R"({}{{"mediaType":"application/vnd.oci.image.manifest.v1+json","digest":"sha256:{}",)"
                               R"("size":{},"annotations":{{"org.opencontainers.image.ref.name":"{}"}}}})",
                               entries.empty() ? "" : ",", sha256_hex(manifest), manifest.size(), tag);
    test::write_file(dir / "index.json", R"({"schemaVersion":2,"manifests":[)" + entries + "]}");
}

TEST(GhcrRegistry, ReportsTheGreatestTagOfARealRegistry) {
    // Both programs are needed for a real exchange, so the test is skipped, not failed, where
    // either is absent.
    if (!fs::exists("/usr/bin/docker-registry") || !fs::exists("/usr/bin/skopeo"))
        GTEST_SKIP() << "docker-registry and skopeo are not installed";
    test::NoProxy no_proxy;
    test::TempDir dir("qm-ghcr");
    test::TestCa ca;
    ca.write_pem(dir.path() / "ca.pem");
    test::write_pem_files(ca.issue({"ghcr.io", "127.0.0.1"}), dir.path() / "server.crt", dir.path() / "server.key");
    // Chosen before the server starts, since the config file, the push target and the host map all
    // need the same number.
    const int port = test::free_port();
    test::write_file(dir.path() / "config.yml",
                     fmt::format("version: 0.1\nlog:\n  level: error\nstorage:\n  filesystem:\n    rootdirectory: {}\n"
                                 "http:\n  addr: 127.0.0.1:{}\n  tls:\n    certificate: {}\n    key: {}\n",
                                 (dir.path() / "store").string(), port, (dir.path() / "server.crt").string(),
                                 (dir.path() / "server.key").string()));
    test::BackgroundProcess registry({"docker-registry", "serve", (dir.path() / "config.yml").string()},
                                     dir.path() / "registry.log");
    fs::create_directories(dir.path() / "certs");
    // skopeo takes its extra authorities from files ending in .crt in the directory it is given,
    // so the PEM file is copied under such a name.
    fs::copy_file(dir.path() / "ca.pem", dir.path() / "certs" / "ca.crt");
    write_layout(dir.path() / "layout", {"1.9", "1.10", "latest"});
    const std::string target = fmt::format("docker://127.0.0.1:{}/acme/app:", port);
    for (const char* tag : {"1.9", "1.10", "latest"}) {
        // The registry answers once it listens; skopeo is tried until then.
        test::CommandResult pushed;
        // At most 50 tries with 100 ms between them, about five seconds of waiting besides the
        // runs themselves. A registry that has exited ends the loop at once, as more tries could
        // not succeed.
        for (int i = 0; i < 50; ++i) {
            pushed = test::run_command({"skopeo", "copy", "--quiet", "--dest-cert-dir", (dir.path() / "certs").string(),
                                        "oci:" + (dir.path() / "layout").string() + ":" + tag, target + tag});
            if (pushed.exit_code == 0 || !registry.alive()) break;
            std::this_thread::sleep_for(100ms);
        }
        // The registry's own output is added because a failed push is often explained there and
        // not by skopeo.
        ASSERT_EQ(pushed.exit_code, 0) << pushed.err << registry.output();
    }
    // The client needs both settings: the test authority to accept the certificate, and the map to
    // send requests for ghcr.io to the local port.
    no_proxy.env.set(http::kTestExtraCaVar, (dir.path() / "ca.pem").string());
    no_proxy.env.set(http::kTestHostMapVar, fmt::format("ghcr.io=127.0.0.1:{}", port));
    auto env = std::make_shared<FixedEnv>();
    // The token comes from the environment object handed to the provider, so the test does not
    // depend on a real one in the process.
    env->set("QVX_GHCR_TOKEN", "ghp_test");
    auto latest = registry_provider_by_kind("ghcr", env)->latest("acme/app");
    ASSERT_TRUE(latest) << integration_error_text(latest.error());
    EXPECT_EQ(latest->name, "acme/app");
    // At the third character '1' sorts before '9', and a letter sorts after digits, so the result
    // is neither the highest version number nor the newest push.
    EXPECT_EQ(latest->published_version, "latest");  // byte order: "1.10" < "1.9" < "latest"
    // An image that was never pushed is a successful answer without a version, not an error.
    // Callers have to check published_version even when the lookup succeeds.
    auto missing = registry_provider_by_kind("ghcr", env)->latest("acme/none");
    ASSERT_TRUE(missing) << integration_error_text(missing.error());
    EXPECT_EQ(missing->published_version, std::nullopt);
}

}  // namespace
}  // namespace qm::integrations

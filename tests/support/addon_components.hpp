#pragma once
// A real component (one of the fixtures the WebAssembly tests build under the build folder's
// "wasm-components") imported as a development add-on, every capability its manifest asks for
// approved, and enabled: the add-on as the user has it once the permissions prompt is answered;
// and a host that reads the test's real repositories for such add-ons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "addon_doubles.hpp"
#include "addon_packer.hpp"
#include "core/records/record.hpp"
#include "features/addons/host/host.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/sources/repository_reads.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

// `manifest` names the add-on, its commands and capabilities; its component is `fixture`.
inline void import_component_addon(addons::ExtensionHost& host, const TempEnv& env, const ManualHostClock& clock,
                                   addons::AddonManifest manifest, const std::string& fixture) {
    namespace fs = std::filesystem;
    const fs::path dir = env.root() / "inbox" / manifest.id;
    fs::create_directories(dir);
    fs::copy_file(build_dir() / "wasm-components" / (fixture + ".wasm"), dir / "component.wasm",
                  fs::copy_options::overwrite_existing);
    for (auto& f : manifest.files) f.sha256 = std::string(64, 'a');
    write_file(dir / "manifest.json", records::to_json(manifest));
    std::vector<addons::CapabilityId> approved;
    for (const auto& c : manifest.capabilities) approved.push_back(c.id);
    host.with_registry([&](addons::RegistryCore& core) {
        core.developer_mode.expiry = clock.now() + std::chrono::hours(1);
        addons::import_addon_manifest(core, (dir / "manifest.json").string());
        addons::set_approved_capabilities(core, manifest.id, approved);
        addons::set_addon_enabled(core, manifest.id, true);
    });
}

// The host on the test's folders with the doubles, but reading repositories as the program does;
// the repositories a test makes lie under `repos`, which the settings can name as their root.
class RepositoryAddonTest : public ::testing::Test {
protected:
    TempEnv env;
    TestHostServices doubles;
    std::shared_ptr<addons::ExtensionHost> host;
    std::filesystem::path repos = env.root() / "repos";

    void SetUp() override {
        addons::HostServices services = doubles.services();
        services.repository_reads = addons::host_repository_reads();
        host = addons::build_extension_runtime(env.root() / "extensions", services);
    }
    // The program's reads keep fleet reads for the process: each test starts without any.
    void TearDown() override {
        for (const auto& id : imported_) addons::host_repository_reads()->forget_fleet_reads(id);
    }

    void import(addons::AddonManifest manifest, const std::string& fixture) {
        imported_.push_back(manifest.id);
        import_component_addon(*host, env, *doubles.clock, std::move(manifest), fixture);
    }
    // A repository with one commit of "src/main.txt".
    GitRepo repo(const std::string& name) {
        GitRepo r(repos / name);
        r.commit_file("src/main.txt", "main of " + name + "\n", "first");
        return r;
    }
    // The settings save every repository under `repos`.
    void save_repositories() const {
        write_file(env.program_config_dir() / "config.toml",
                   "roots = [\"" + repos.string() + "\"]\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\n"
                   "auto_fetch = false\ntheme = \"dark\"\n");
    }

private:
    std::vector<std::string> imported_;
};

}  // namespace qm::test

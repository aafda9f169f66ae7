#pragma once
// A real component (one of the fixtures the WebAssembly tests build under the build folder's
// "wasm-components") imported as a development add-on, every capability its manifest asks for
// approved, and enabled: the add-on as the user has it once the permissions prompt is answered.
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

}  // namespace qm::test

#pragma once
// Add-on commands called through the dispatcher for a test application that keeps an add-on
// host: the answer as it goes out, the value of a call that must succeed, the text of one that
// must fail (each a test failure otherwise).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dispatch_call.hpp"
#include "features/addons/host/construction.hpp"
#include "features/addons/host/host.hpp"
#include "recording_app.hpp"

namespace qm::test {

struct AddonCommandCalls {
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();

    BasicWire<nlohmann::ordered_json> call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        return start_call<nlohmann::ordered_json>(name, std::move(args), app)->wait();
    }
    nlohmann::ordered_json ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto w = call(name, std::move(args));
        EXPECT_TRUE(w.ok) << name << ": " << w.text;
        return w.ok ? w.value() : nlohmann::ordered_json();
    }
    std::string failure(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto w = call(name, std::move(args));
        EXPECT_FALSE(w.ok) << name << ": " << w.text;
        return w.ok ? std::string() : w.value().get<std::string>();
    }

    // The add-on host on `root`, kept by the application as the window keeps it.
    std::shared_ptr<addons::ExtensionHost> start_host(const std::filesystem::path& root, addons::HostServices services) {
        auto host = addons::build_extension_runtime(root, std::move(services));
        app->managed().manage(host);
        return host;
    }
    // The package file installed in developer mode, the capabilities approved, the add-on on.
    void install_enabled(const std::filesystem::path& package, const std::string& addon_id, const nlohmann::json& approved) {
        ok("addon_package_enable_developer_mode", {{"durationMinutes", 30}, {"acknowledgedRisk", true}});
        ok("addon_package_install", {{"packagePath", package.string()}});
        ok("addon_registry_set_permissions", {{"addonId", addon_id}, {"approvedCapabilities", approved}});
        ok("addon_registry_set_enabled", {{"addonId", addon_id}, {"enabled", true}});
    }
};

}  // namespace qm::test

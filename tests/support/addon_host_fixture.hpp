#pragma once
// An add-on host in a test's own folders: the registry core built on a root under a temporary
// HOME with the test doubles, opened again as the next start would, and small readers of what it
// wrote (the audit log, the files under the packages folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "addon_doubles.hpp"
#include "addon_packer.hpp"
#include "core/records/record.hpp"
#include "features/addons/audit_records.hpp"
#include "features/addons/host/construction.hpp"
#include "temp_env.hpp"

namespace qm::test {

class AddonHostFixture : public ::testing::Test {
protected:
    TempEnv env;
    std::filesystem::path root = env.root() / "extensions";
    std::filesystem::path packages = root / "packages";
    std::filesystem::path inbox = env.root() / "inbox";  // where the user's package files lie
    TestHostServices doubles;
    std::optional<addons::RegistryCore> host;

    void SetUp() override {
        std::filesystem::create_directories(root);
        open();
    }

    // Builds the registry core on the root, as every start does.
    addons::RegistryCore& open() {
        host.reset();
        auto built = addons::new_extension_host(root, doubles.services());
        host.emplace(std::move(built.core));
        return *host;
    }
    addons::RegistryCore& core() { return *host; }

    // Developer mode on for an hour.
    void developer_mode() {
        core().developer_mode.expiry = doubles.clock->now() + std::chrono::hours(1);
    }

    // Every line of the audit log, each of which must be one entry.
    std::vector<addons::AddonAuditEntry> audit() const {
        std::vector<addons::AddonAuditEntry> out;
        const std::string text = read_file(root / "audit.jsonl");
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            EXPECT_NE(end, std::string::npos) << "an audit line without its line feed";
            if (end == std::string::npos) break;
            out.push_back(records::from_json<addons::AddonAuditEntry>(std::string_view(text).substr(start, end - start)));
            start = end + 1;
        }
        return out;
    }
    std::vector<std::string> audit_messages() const {
        std::vector<std::string> out;
        for (const auto& e : audit()) out.push_back(e.message);
        return out;
    }
    std::size_t audit_size() const { return audit().size(); }

    // The names in a folder under the packages folder, sorted.
    std::vector<std::string> names_in(const std::string& folder) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(packages / folder, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::filesystem::path write_package(const TestPackage& package, const std::string& name = "") {
        return package.write(inbox, name);
    }
};

}  // namespace qm::test

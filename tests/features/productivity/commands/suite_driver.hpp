#pragma once
// The workspace commands' headless driver, pointed at the productivity stores' files.
#include <filesystem>

#include "../../workspace/commands/driver.hpp"

namespace qm::test {

class SuiteDriver : public WorkspaceDriver {
protected:
    std::filesystem::path suite_file() const { return env_.program_config_dir() / "productivity.json"; }
    std::filesystem::path navigation_file() const { return env_.program_config_dir() / "navigation.json"; }
    Json suite() const { return Json::parse(read_file(suite_file())); }
    void write_suite(const Json& store) const {
        std::filesystem::create_directories(env_.program_config_dir());
        write_file(suite_file(), store.dump(2));
    }
};

// True for a random version-4 UUID in its 36-character lower-case hyphenated form.
inline bool is_uuid_v4(const std::string& id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
}

}  // namespace qm::test

#pragma once
// Runs workspace commands through the headless driver against a private HOME, and reads the
// store file they write.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clock.hpp"
#include "temp_env.hpp"

namespace qm::test {

using Json = nlohmann::ordered_json;

// One command's answer: its value, or the error text the front end would see.
struct Reply {
    bool ok = false;
    Json value;
    std::string error;
};

struct Request {
    std::string cmd;
    Json args = Json::object();
};

class WorkspaceDriver : public ::testing::Test {
protected:
    // The requests in one driver process, each answered before the next is sent.
    std::vector<Reply> serve(const std::vector<Request>& requests);
    // The requests in one driver process, all sent at once and answered in any order; the
    // replies come back in the order of the requests.
    std::vector<Reply> serve_concurrently(const std::vector<Request>& requests);
    // One command in a driver process of its own.
    Reply call(const std::string& cmd, const Json& args = Json::object());
    // call() that must succeed; returns the value.
    Json value(const std::string& cmd, const Json& args = Json::object());
    // call() that must fail; returns the error text.
    std::string error(const std::string& cmd, const Json& args = Json::object());

    std::filesystem::path store_file() const { return env_.program_config_dir() / "workspace.json"; }
    Json stored() const;
    void write_store(const Json& store) const;

    TempEnv env_;
};

// True for the kind word, a hyphen and a version-4 UUID's 32 lower-case hexadecimal digits.
bool is_item_id(const std::string& id, const std::string& kind);

}  // namespace qm::test

#pragma once
// The independent signer of tests/support/addon_signer.py (python3's json, hashlib and
// cryptography), run once per batch: one input a line, one output a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/process.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {

inline std::string test_key_file(const std::string& name) { return (source_dir() / "tests" / "keys" / name).string(); }

inline std::vector<std::string> python_signer(std::vector<std::string> args, const std::vector<nlohmann::json>& inputs) {
    std::string input;
    for (const auto& value : inputs) input += value.dump() + "\n";
    args.insert(args.begin(), (source_dir() / "tests" / "support" / "addon_signer.py").string());
    process::Command cmd{.program = "python3", .args = std::move(args), .input = input};
    auto run = process::run(cmd);
    if (!run || !run->success()) {
        ADD_FAILURE() << "addon_signer.py failed: " << (run ? run->err : std::string("not started"));
        return {};
    }
    return split(run->out, '\n');
}

// Signed catalog documents of the payloads, by the pinned test catalog key unless told otherwise.
inline std::vector<std::string> python_sign_catalogs(const std::vector<nlohmann::json>& payloads,
                                                     const std::string& key_id = "qvx-test-catalog-2026",
                                                     const std::string& seed = "catalog-signer.seed") {
    return python_signer({"catalog", key_id, test_key_file(seed)}, payloads);
}

inline std::string python_sign_catalog(const nlohmann::json& payload) { return python_sign_catalogs({payload}).at(0); }

}  // namespace qm::test

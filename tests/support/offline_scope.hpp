#pragma once
// Test helpers for the offline queue: one variable changed for a scope, and a fresh data folder
// whose offline queue the store reads on first use.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "features/offline/offline_gate.hpp"
#include "features/offline/offline_queue.hpp"
#include "git/runner.hpp"
#include "temp_env.hpp"

namespace qm::test {

// Sets (or unsets) one variable until the object goes.
class ScopedVar {
public:
    ScopedVar(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~ScopedVar() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedVar(const ScopedVar&) = delete;
    ScopedVar& operator=(const ScopedVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh data folder for the offline queue, and a store that reads it on first use.
class OfflineStoreScope {
public:
    OfflineStoreScope() {
        git::set_offline_gate(&offline::queue_if_offline);  // as start-up installs it
        offline::reset_offline_store_for_tests();
    }
    ~OfflineStoreScope() { offline::reset_offline_store_for_tests(); }
    std::filesystem::path queue_file() const { return dir_.path() / "zorvharbor/quillmoor/cache/offline_queue.json"; }

private:
    TempDir dir_{"qm-offline"};
    ScopedVar data_{"XDG_DATA_HOME", dir_.path().string()};
};

}  // namespace qm::test

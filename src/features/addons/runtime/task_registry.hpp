#pragma once
// The add-on test tasks running now: one cancel flag per add-on and command (the key is the
// add-on id, U+001F and the command id), so at most one run per pair. Its lock is its own and
// is never held together with the registry lock.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qm::addons {

class TaskRegistry {
public:
    using Flag = std::shared_ptr<std::atomic<bool>>;

    static std::string key(std::string_view addon_id, std::string_view command_id) {
        std::string k(addon_id);
        k.push_back('\x1f');
        k += command_id;
        return k;
    }

    // A new flag, or nothing when that pair runs already.
    std::optional<Flag> register_task(std::string_view addon_id, std::string_view command_id) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = running_.try_emplace(key(addon_id, command_id));
        if (!inserted) return std::nullopt;
        it->second = std::make_shared<std::atomic<bool>>(false);
        return it->second;
    }

    void unregister_task(std::string_view addon_id, std::string_view command_id) {
        std::lock_guard lock(mutex_);
        running_.erase(key(addon_id, command_id));
    }

    // True when that pair was running: its flag is raised now.
    bool cancel(std::string_view addon_id, std::string_view command_id) {
        std::lock_guard lock(mutex_);
        const auto it = running_.find(key(addon_id, command_id));
        if (it == running_.end()) return false;
        it->second->store(true);
        return true;
    }

    // Raises the flag of every task of the add-on.
    void cancel_addon(std::string_view addon_id) {
        std::lock_guard lock(mutex_);
        std::string prefix(addon_id);
        prefix.push_back('\x1f');
        for (auto& [k, flag] : running_)
            if (k.starts_with(prefix)) flag->store(true);
    }

private:
    std::mutex mutex_;
    std::map<std::string, Flag> running_;
};

}  // namespace qm::addons

#pragma once
// The add-on command invocations running now, each with its cancel flag, and every add-on's count
// of consecutive crashes. A lifecycle change raises the flags of an add-on's invocations and waits
// for them to end before the registry changes, so no old code keeps running. Its lock is its own
// and is never held together with the registry lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qm::addons {

// How long one invocation may run.
inline constexpr std::chrono::milliseconds kInvocationTimeout{5000};

class InvocationTable {
public:
    using Flag = std::shared_ptr<std::atomic<bool>>;

    struct Admission {
        std::uint64_t id = 0;
        Flag cancelled;
    };

    Admission admit(std::string_view addon_id);
    // The invocation ended, however it ended.
    void finish(std::uint64_t id);

    // Raises the cancel flag of every invocation of the add-on and waits until none is left.
    // Throws AppError Other "timed out while cancelling active add-on {} invocations" when they
    // do not end within `wait`.
    void cancel_addon(std::string_view addon_id, std::chrono::milliseconds wait = kInvocationTimeout +
                                                                                  std::chrono::milliseconds(20));
    std::size_t active(std::string_view addon_id) const;

    // The add-on's consecutive crashes, the one just booked included.
    std::uint32_t record_crash(std::string_view addon_id);
    std::uint32_t crash_count(std::string_view addon_id) const;
    // Its next crash counts from one again.
    void reset_crash_count(std::string_view addon_id);

private:
    struct Active {
        std::string addon_id;
        Flag cancelled;
    };
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::map<std::uint64_t, Active> active_;
    std::map<std::string, std::uint32_t, std::less<>> crash_counts_;
    std::uint64_t next_id_ = 1;
};

}  // namespace qm::addons

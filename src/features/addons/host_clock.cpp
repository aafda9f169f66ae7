/*
 * Reads the system's wall clock through one instance that all callers share.
 */
#include "features/addons/host_clock.hpp"

#include <chrono>

namespace qm::addons {
namespace {

class SystemHostClock final : public HostClock {
public:
    time_text::UtcTime now() const override {
        return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    }
};

}  // namespace

std::shared_ptr<HostClock> system_host_clock() {
    // Built on the first call and kept until the program ends.
    static const auto clock = std::make_shared<SystemHostClock>();
    return clock;
}

}  // namespace qm::addons

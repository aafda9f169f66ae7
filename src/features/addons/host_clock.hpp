#pragma once
// The wall clock the add-on host reads for every time it writes or compares (audit entries,
// registry times, developer mode, catalog expiry), behind a seam so that tests set the time.
#include <memory>
#include <string>

#include "core/platform/time_text.hpp"

namespace qm::addons {

class HostClock {
public:
    virtual ~HostClock() = default;
    virtual time_text::UtcTime now() const = 0;
};

// The system clock.
std::shared_ptr<HostClock> system_host_clock();

// The clock's time as the host writes it: RFC 3339 in UTC with milliseconds and "Z".
inline std::string now_text(const HostClock& clock) { return time_text::utc_millis_text(clock.now()); }

}  // namespace qm::addons

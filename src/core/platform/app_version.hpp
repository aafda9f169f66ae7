#pragma once
// The program's version, as the build names it: one source for the window, the User-Agent of
// every outside-service client, telemetry and the updater.
#include <string_view>

namespace qm {

std::string_view app_version();

}  // namespace qm

#pragma once
// The answer of shell_ext_status: whether a desktop shell extension is registered and where its
// library is. Linux has no such extension, so the program always answers "not registered, no
// library"; the record keeps the three keys the front end and the bridge expect.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::settings {

struct ShellExtensionStatus {
    bool registered = false;
    std::optional<std::string> dll_path;  // written as null when there is no library
    bool dll_present = false;

    bool operator==(const ShellExtensionStatus&) const = default;
};

constexpr auto record_fields(const ShellExtensionStatus*) {
    using namespace records;
    using S = ShellExtensionStatus;
    return record<S>("ShellExtensionStatus",
                     req("registered", &S::registered),
                     opt("dll_path", &S::dll_path),
                     req("dll_present", &S::dll_present));
}

}  // namespace qm::settings

#pragma once
// Building the registry core on its root at start-up: the package folders created, interrupted
// writes and package operations settled, the verified catalogs loaded from the sequence floor,
// the registry read, every stored add-on checked and repaired, add-ons that were running marked
// failed, the built-in diagnostics add-on registered, and the registry saved and the start-up
// audited only when something changed. A problem of one add-on never fails construction; a
// problem of the store itself does (AppError), and files changed by earlier steps stay changed.
#include <filesystem>
#include <vector>

#include "features/addons/registry/registry_core.hpp"
#include "features/addons/registry/registry_file.hpp"

namespace qm::addons {

struct ConstructedRegistry {
    RegistryCore core;
    // Registry files that could not be read and were set aside.
    std::vector<SetAsideRegistryFile> set_aside;
};

// The root must exist. Catalogs stay unavailable (logged) when this build's trust root cannot be
// read or the floor cannot be loaded; the registry is loaded all the same.
ConstructedRegistry new_extension_host(const std::filesystem::path& root, HostServices services);

}  // namespace qm::addons

#pragma once
// What start-up checks and repairs in the stored add-ons, once the package store's interrupted
// operations are settled: package states brought in line with the registry (an operation cut
// short between its package-store half and its registry half is undone, or finished where it
// cannot be undone), then every stored add-on checked (an inconsistency only a damaged registry
// can hold fails construction; anything else is repaired and noted), and add-ons that were
// running when the program stopped left failed.
#include <string>
#include <vector>

#include "features/addons/registry/registry_core.hpp"
#include "features/addons/registry/runtime_journal.hpp"

namespace qm::addons {

// A repair worth an audit entry ("startupRecovered"/"blocked").
struct StartupNotice {
    std::string addon_id;
    std::string addon_name;
    std::string message;
};

// Makes every package state agree with the registry document: a state without a registered
// installed add-on is uninstalled; a state whose slots match the registry only when swapped is
// swapped back; a state whose active slot an interrupted quarantine emptied marks the add-on
// quarantined (moving the version left behind into quarantine); an active version an
// interrupted update of a quarantined add-on added is dropped. True when the document changed.
bool reconcile_package_states(RegistryCore& core, RegistryDocument& document, std::vector<StartupNotice>& notices);

// Checks one stored add-on, repairs it and inserts it into the registry. Throws AppError Other
// for an inconsistency; true when it changed the record.
bool check_stored_addon(RegistryCore& core, StoredAddon stored, std::vector<StartupNotice>& notices);

// Marks the add-ons of the recovered sessions failed ("interrupted_runtime_session"); the ids
// marked, each once, in journal order.
std::vector<std::string> mark_interrupted_sessions(RegistryCore& core, const std::vector<RecoveredSession>& sessions);

}  // namespace qm::addons

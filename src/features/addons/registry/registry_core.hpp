#pragma once
// The add-on host's registry core: everything the host knows and keeps about add-ons between two
// runs of their code. It owns the registry of every add-on (the built-in diagnostics add-on,
// imported development manifests and installed packages) with their states and approvals, the
// package store, the catalogs it verified, developer mode and the table of scoped handles.
//
// It has no lock of its own: ExtensionHost (host/host.hpp) keeps it behind one lock and every
// operation of the registry runs with that lock held. Every change of the registry goes through
// put_addon_registry_entry() (or persist_addon_registry()), which saves the whole document before
// the change counts, and is then written to the audit log.
//
// Layout under the root: registry.json (with registry.json.next and registry.json.backup during
// a save), audit.jsonl, and the packages folder (package/package_host.hpp).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/audit_records.hpp"
#include "features/addons/catalog/sequence_floor.hpp"
#include "features/addons/package/package_host.hpp"
#include "features/addons/registry/repository_reads.hpp"
#include "features/addons/registry_document_records.hpp"
#include "features/addons/registry_entry_records.hpp"

namespace qm::addons {

// A handle a host service gave an add-on to something it may use (what it designates is the
// service's business); the registry only revokes and counts them by owner.
struct ScopedHandle {
    std::uint64_t id = 0;
    std::string owner;
    std::optional<std::string> scope;
};

class ScopedHandleTable {
public:
    std::uint64_t issue(std::string owner, std::optional<std::string> scope);
    // Removes every handle the add-on owns; the number removed.
    std::size_t revoke(std::string_view owner);
    std::size_t count(std::string_view owner) const;
    std::size_t size() const { return handles_.size(); }

private:
    std::vector<ScopedHandle> handles_;
    std::uint64_t next_id_ = 1;
};

// What the host needs from outside the registry: catalog verification, package signatures, the
// publication scan, repository reads and the clock. Tests hand in their own; the production
// form (host/host.cpp) is what the program runs with.
struct HostServices {
    std::shared_ptr<const SignedCatalogService> catalog_service;
    std::shared_ptr<const PackageSignatureVerifier> package_verifier;
    std::shared_ptr<const PublicationScanner> publication_scanner;
    std::shared_ptr<const RepositoryReads> repository_reads;
    std::shared_ptr<const HostClock> clock;

    // The services this build runs with.
    static HostServices production();
};

struct RegistryCore : PackageHost {
    std::filesystem::path root;
    // Absent when this build's trust root could not be read or its floor not be loaded: catalog
    // operations then fail with "catalog verification is unavailable for this package store".
    std::optional<CatalogTrustContext> catalog_context;
    std::shared_ptr<const RepositoryReads> repository_reads;
    ScopedHandleTable scoped_handles;
    // Every add-on the host knows, by id in byte order.
    std::map<std::string, StoredAddon> registry;

    std::filesystem::path registry_file() const { return root / "registry.json"; }
    std::filesystem::path audit_log() const { return root / "audit.jsonl"; }
};

// The stored record of an add-on; AppError Invalid "add-on {} is not registered" when there is
// none.
StoredAddon& find_stored_addon(RegistryCore& core, std::string_view addon_id);

// Inserts or replaces the record and saves the registry; when saving fails the table is put back
// as it was and the save's error thrown.
void put_addon_registry_entry(RegistryCore& core, StoredAddon stored);

// Saves the whole registry as it stands in memory.
void persist_addon_registry(RegistryCore& core);

// An entry as the front end sees it: `blockReason` (catalogExpired for a blocked add-on with a
// catalog hold) and `rollbackAvailable` (an installed package with a retained rollback version)
// derived.
AddonRegistryEntry addon_entry_view(const RegistryCore& core, const StoredAddon& stored);

// Every add-on as addon_entry_view() shows it, in registry order.
AddonRegistryList addon_registry_listing(const RegistryCore& core);

// A new audit entry (a fresh id, the current time).
AddonAuditEntry new_addon_audit_entry(const RegistryCore& core, std::string addon_id, std::string addon_name,
                                      AddonAuditAction action, AddonAuditOutcome outcome, std::string message);

// Appends one entry for the add-on (its id and manifest name) to audit.jsonl.
void audit_addon(RegistryCore& core, const StoredAddon& stored, AddonAuditAction action, AddonAuditOutcome outcome,
                 std::string message);

// The host's verdict on a manifest: compatible when it validates and lists Linux; otherwise the
// platform reason or the first failing rule's "code: message".
AddonCompatibilityResult check_platform_support(const AddonManifest& manifest);

// The capability ids' dotted names joined with ", ".
std::string join_capability_ids(std::span<const CapabilityId> ids);

// The manifest of an installed version's addon.toml, validated. Throws AppError Io, Invalid
// "installed addon.toml must be UTF-8", TomlDe, Invalid "installed manifest validation failed:
// {}: {}".
AddonManifest read_installed_manifest_file(const std::filesystem::path& path);

// Marks the add-on failed with a recoverable failure, revokes its handles, saves and audits
// ("failed"/"failed" with the message).
void record_addon_failure(RegistryCore& core, std::string_view addon_id, std::string code, std::string message);

// The add-on's state changed to one that is not running (disabled, blocked, failed,
// quarantined): `enabled` false, no failure, `updatedAt` now, its scoped handles revoked.
void set_stopped_state(RegistryCore& core, StoredAddon& stored, AddonState state);

// A quarantined add-on leaves quarantine only when the user releases it by rolling it back or
// updating it (or removes it): turning it on or off and recovering it are refused, with AppError
// Invalid "add-on {} is quarantined: roll it back or update it to release it, or remove it".
void refuse_while_quarantined(const StoredAddon& stored);

}  // namespace qm::addons

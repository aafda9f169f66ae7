#pragma once
// The add-on host as the program keeps it for its whole life: the registry core behind the one
// lock every add-on operation holds, the lifecycle lock that operations stopping running add-on
// code take first, and the notices about how it started that the window shows.
//
// Only one process at a time keeps a profile's add-ons: the one that holds the exclusive lock
// on "<root>/host.lock" for its life. Another process (a headless driver beside the window, or
// a second window) gets a host whose every operation answers "Add-ons are in use by another
// Quillmoor process.".
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "features/addons/runtime/task_registry.hpp"
#include "features/addons/registry/registry_core.hpp"

namespace qm::addons {

// The runtime half of the host (features/addons/runtime/runtime.hpp), kept out of this header so
// that what includes the host does not take in the WebAssembly runtime's declarations.
class ExtensionRuntime;

inline constexpr std::string_view kAddonsInUseText = "Add-ons are in use by another Quillmoor process.";

// Something about the host's start the user should know: an empty fallback folder in use, or a
// damaged registry set aside.
struct HostNotice {
    std::string message;

    bool operator==(const HostNotice&) const = default;
};

class ExtensionHost {
public:
    // A host that keeps the registry core; `process_lock` is held for the host's life.
    ExtensionHost(RegistryCore core, files::FileLock process_lock, std::vector<HostNotice> notices);
    // The host of a process that does not hold the add-ons of the root.
    explicit ExtensionHost(std::filesystem::path root);
    ~ExtensionHost();

    const std::filesystem::path& root() const { return root_; }
    // "<root>/extension-state": one folder per add-on with what it keeps between invocations and
    // the workbench's profiles and environments, which name the add-on's secrets in the vault.
    // Not the package store's "packages/state", which holds the package slots.
    std::filesystem::path extension_state_dir() const { return root_ / "extension-state"; }
    bool available() const { return core_.has_value(); }
    // Fixed once the host is built.
    const std::vector<HostNotice>& notices() const { return notices_; }

    // Runs `operation` on the registry core with the host's lock held. Throws AppError Other
    // kAddonsInUseText when another process keeps the add-ons.
    template <class Operation>
    decltype(auto) with_registry(Operation&& operation) {
        std::lock_guard lock(mutex_);
        if (!core_) throw AppError::other(std::string(kAddonsInUseText));
        return std::forward<Operation>(operation)(*core_);
    }

    // Taken around whole lifecycle changes before the host's lock, so that running add-on code
    // can be stopped first.
    std::mutex& lifecycle_lock() { return lifecycle_mutex_; }

    // The engine, its ticker, the limits and the tables add-on invocations share.
    ExtensionRuntime& runtime() { return *runtime_; }

    // The add-on test tasks running now: the runtime's table, the one lifecycle changes cancel.
    TaskRegistry& tasks();

private:
    std::filesystem::path root_;
    std::mutex mutex_;
    std::mutex lifecycle_mutex_;
    std::optional<RegistryCore> core_;
    files::FileLock process_lock_;
    std::vector<HostNotice> notices_;
    std::unique_ptr<ExtensionRuntime> runtime_;
};

// The host's extension-state folder, asked under the registry lock: AppError Other
// kAddonsInUseText when another process keeps the add-ons, so that nothing reads or erases the
// stores of add-ons this process does not keep.
inline std::filesystem::path extension_state_dir(ExtensionHost& host) {
    return host.with_registry([&](RegistryCore&) { return host.extension_state_dir(); });
}

// "quillmoor/extensions" under APPDATA when that variable holds an absolute path, else under the
// user's configuration folder. Throws AppError Other "operating system configuration directory
// is unavailable" when neither is known.
std::filesystem::path extensions_root_dir();

// Creates the root with its parents (AppError Io) and builds the host there, with the root's
// process lock (a host that is not available when another process holds it).
std::shared_ptr<ExtensionHost> build_extension_runtime(const std::filesystem::path& root,
                                                       HostServices services = HostServices::production());

// The host on the add-on root; when building it there fails, on a fresh "extensions-recovery"
// folder beside it; when that fails too, on a new private folder in the temporary folder. Each
// fallback leaves a notice with its cause. Throws the root's AppError when the root cannot be
// resolved, or the last attempt's AppError.
std::shared_ptr<ExtensionHost> init_extension_host(HostServices services = HostServices::production());

}  // namespace qm::addons

#include "features/addons/host/host.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/config/folders.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/env.hpp"
#include "core/platform/log.hpp"
#include "features/addons/catalog/catalog_listing.hpp"
#include "features/addons/host/construction.hpp"
#include "features/addons/runtime/runtime.hpp"
#include "features/addons/scan/publication_scan.hpp"
#include "features/addons/signing/package_signature.hpp"
#include "features/addons/sources/repository_reads.hpp"

namespace qm::addons {
namespace fs = std::filesystem;

// The real services: strict Ed25519 catalogs and package signatures under this build's trust
// root, the publication scan, and the repository reads.
HostServices HostServices::production() {
    return {signed_catalog_service(), pinned_package_signature_verifier(), addons::publication_scanner(),
            host_repository_reads(), system_host_clock()};
}

namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::extensions"); }

// A new private folder "qvx-extensions-empty-{nanos}-XXXXXX" in TMPDIR (else /tmp). mkdtemp
// makes the name unpredictable and refuses anything already there, so no other local user can
// plant the folder (or a link) in advance.
fs::path make_temporary_root() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    fs::path tmp = "/tmp";
    if (auto v = env::get("TMPDIR"); v && !v->empty()) tmp = *v;
    std::string tmpl = (tmp / fmt::format("qvx-extensions-empty-{}-XXXXXX", nanos < 0 ? 0 : nanos)).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw AppError::io_errno(errno);
    return fs::path(buf.data());
}

// The exclusive lock of a lock file; none when another process holds it.
std::optional<files::FileLock> try_lock(const fs::path& lock_file) {
    auto lock = files::FileLock::try_acquire(lock_file);
    if (lock) return std::move(*lock);
    if (lock.error() == EWOULDBLOCK) return std::nullopt;
    throw AppError::io_errno(lock.error());
}

std::shared_ptr<ExtensionHost> in_use_elsewhere(const fs::path& root) {
    lg().info("the add-ons of {} are kept by another Quillmoor process", root.string());
    return std::make_shared<ExtensionHost>(root);
}

// Builds on the root; the lock passes to the host only when building succeeds.
std::shared_ptr<ExtensionHost> build_holding(const fs::path& root, files::FileLock& lock, HostServices services,
                                             std::vector<HostNotice> notices) {
    ConstructedRegistry built = new_extension_host(root, std::move(services));
    for (const auto& file : built.set_aside)
        notices.push_back({fmt::format("The add-on registry file {} could not be read and was set aside as {}: {}",
                                       file.file.filename().string(), file.moved_to.filename().string(), file.cause)});
    return std::make_shared<ExtensionHost>(std::move(built.core), std::move(lock), std::move(notices));
}

}  // namespace

ExtensionHost::ExtensionHost(RegistryCore core, files::FileLock process_lock, std::vector<HostNotice> notices)
    : root_(core.root),
      core_(std::move(core)),
      process_lock_(std::move(process_lock)),
      notices_(std::move(notices)),
      runtime_(std::make_unique<ExtensionRuntime>(extension_state_dir())) {}

ExtensionHost::ExtensionHost(fs::path root)
    : root_(std::move(root)), runtime_(std::make_unique<ExtensionRuntime>(extension_state_dir())) {}

ExtensionHost::~ExtensionHost() = default;

TaskRegistry& ExtensionHost::tasks() { return runtime_->tasks; }

fs::path extensions_root_dir() {
    fs::path base;
    // A relative (or empty) value would put the registry wherever the program happened to be
    // started, so only an absolute one counts.
    if (auto appdata = env::get("APPDATA"); appdata && fs::path(*appdata).is_absolute()) {
        base = *appdata;
    } else if (auto config = dirs::config_dir()) {
        base = *config;
    } else {
        throw AppError::other("operating system configuration directory is unavailable");
    }
    return base / "quillmoor" / "extensions";
}

std::shared_ptr<ExtensionHost> build_extension_runtime(const fs::path& root, HostServices services) {
    state::create_folder_all(root);
    auto lock = try_lock(root / "host.lock");
    if (!lock) return in_use_elsewhere(root);
    return build_holding(root, *lock, std::move(services), {});
}

std::shared_ptr<ExtensionHost> init_extension_host(HostServices services) {
    const fs::path root = extensions_root_dir();
    std::optional<files::FileLock> root_lock;
    std::string cause;
    try {
        state::create_folder_all(root);
        root_lock = try_lock(root / "host.lock");
        if (!root_lock) return in_use_elsewhere(root);
        return build_holding(root, *root_lock, services, {});
    } catch (const AppError& e) {
        lg().error("extension host initialization failed; starting with an empty recovery registry: {}", e.text());
        cause = e.text();
    }

    // The recovery folder is replaced only by the process that holds the root's lock, or, when
    // the root cannot even be made, the recovery folder's own lock beside it.
    const fs::path recovery = root.parent_path() / "extensions-recovery";
    try {
        std::optional<files::FileLock> lock = std::move(root_lock);
        if (!lock || !lock->held()) {
            state::create_folder_all(root.parent_path());
            lock = try_lock(root.parent_path() / "extensions-recovery.lock");
            if (!lock) return in_use_elsewhere(recovery);
        }
        std::error_code ec;
        if (fs::symlink_status(recovery, ec).type() != fs::file_type::not_found) fs::remove_all(recovery, ec);
        state::create_folder_all(recovery);
        return build_holding(
            recovery, *lock, services,
            {{fmt::format("Add-ons started in an empty recovery folder because their folder could not be used: {}",
                          cause)}});
    } catch (const AppError& e) {
        lg().error("extension recovery registry failed; starting from a temporary empty host: {}", e.text());
        cause = e.text();
    }

    const fs::path temporary = make_temporary_root();
    auto lock = try_lock(temporary / "host.lock");
    if (!lock) return in_use_elsewhere(temporary);
    return build_holding(
        temporary, *lock, std::move(services),
        {{fmt::format("Add-ons started in an empty temporary folder because neither their folder nor the recovery "
                      "folder could be used: {}",
                      cause)}});
}

}  // namespace qm::addons

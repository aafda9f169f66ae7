/*
 * Lists, installs and updates add-ons from a signed catalog. Each handler reads its arguments and
 * takes a shared host pointer first, then gives the work to a blocking job that holds copies of
 * them. A listing comes from the registry's cache while a process-wide record says the same source
 * was refreshed recently; otherwise the catalog is downloaded, and the cache serves again if that
 * fails. Install and update pick the package under the registry lock, download it with the lock
 * released, and change the registry in a separate step afterwards.
 */
#include "features/addons/commands/catalog_commands.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/time_text.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/resource_download.hpp"
#include "features/addons/catalog/catalog_listing.hpp"
#include "features/addons/commands/host_access.hpp"
#include "features/addons/host/lifecycle.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/install.hpp"

namespace qm::addons::commands {

namespace {

using Clock = std::chrono::steady_clock;
// Fifteen minutes, measured on the steady clock, so a change of the system time neither shortens
// nor stretches the interval.
constexpr auto kReuseInterval = std::chrono::seconds(900);

// The last refresh that completed in this process, and for which source. Never saved: the first
// listing after a start always downloads.
struct LastCatalogRefresh {
    // Guards `at` and `source` together, so that a time is never read beside the name of the other
    // source.
    std::mutex lock;
    std::optional<Clock::time_point> at;
    std::string source;
};

// The static is built on first use, and the language makes that initialization thread-safe, so two
// jobs may ask for it at once.
LastCatalogRefresh& last_catalog_refresh() {
    static LastCatalogRefresh record;
    return record;
}

// Both flags stay false when no credential is stored or a waiting sign-in has expired; they are
// never both true.
struct DeviceAccount {
    bool connected = false;
    bool pending = false;
};

DeviceAccount classify_device(const std::optional<account::StoredAccountCredential>& stored) {
    if (!stored) return {};
    if (std::holds_alternative<account::ActiveAccountCredential>(*stored)) return {true, false};
    // A sign-in waiting for the browser counts only until it expires; an unreadable expiry is over.
    const auto expires = time_text::parse_rfc3339(std::get<account::PendingAccountAuthorization>(*stored).expires_at);
    // The expiry is a calendar time, so it is compared with the system clock, not the steady one
    // used for the reuse interval.
    return {false, expires && *expires > std::chrono::system_clock::now()};
}

// With a refresh of "public" 899 seconds ago, an unasked listing of "public" is not due; at 900
// seconds it is. A switch to "private" makes it due at once, whatever the age. `last.at` is tested
// for a value before it is read.
bool refresh_due(bool asked, const std::string& source) {
    auto& last = last_catalog_refresh();
    std::lock_guard guard(last.lock);
    return asked || !last.at || last.source != source || Clock::now() - *last.at >= kReuseInterval;
}

// An AppError from reading the cache becomes an empty result, so the callers handle an unreadable
// cache like an absent one.
std::optional<addons::TrustedCatalogListing> cached_view(addons::ExtensionHost& host, const std::string& source) {
    try {
        return under_registry_lock(host,
                                   [&](addons::RegistryCore& core) { return addons::list_trusted_catalog(core, source); });
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// The record is written only after the host has taken the document. A failure before that throws
// past it and leaves the earlier time and source, so a listing that was due stays due.
addons::TrustedCatalogListing refreshed_view(addons::ExtensionHost& host, const DeviceAccount& device,
                                             const std::string& source) {
    const std::string document = device.connected
                                     ? account::download_extension_resource(account::kAccountCatalogPath,
                                                                            account::kCatalogDownloadLimit)
                                     : account::fetch_public_catalog(account::kCatalogDownloadLimit);
    // A refresh can revoke an enabled add-on: the host stops what it runs.
    auto view = addons::host_trusted_catalog_list(host, document);
    // Locked only now, after the download and the registry change, so that other listings asking
    // whether a refresh is due do not wait for the network.
    auto& last = last_catalog_refresh();
    std::lock_guard guard(last.lock);
    last.at = Clock::now();
    last.source = source;
    return view;
}

// The credential is loaded anew for each listing, so signing in or out changes the source, and
// with it the reuse decision, on the next call.
addons::TrustedCatalogListing list_catalog(addons::ExtensionHost& host, bool refresh) {
    const DeviceAccount device = classify_device(account::load_account_credential());
    const std::string source = device.connected ? "private" : "public";

    std::optional<addons::TrustedCatalogListing> view;
    if (!refresh_due(refresh, source)) {
        view = cached_view(host, source);
        if (view && view->expired) view.reset();  // an expired cache is refreshed while that is possible
    }
    if (!view) {
        try {
            view = refreshed_view(host, device, source);
        } catch (const AppError& e) {
            log::logger("quillmoor_lib::addons::catalog").warn("extension catalog refresh failed: {}", e.text());
            // The log line above keeps the full error text; what goes back to the user is this
            // sanitized form.
            const std::string shown = sanitize_user_error(e.text());
            // The expiry test is not repeated here: after a failed refresh even an expired cache
            // is shown, with the failure's text beside it.
            view = cached_view(host, source);
            if (!view) throw AppError::other(fmt::format("Could not download the signed extension list. {}", shown));
            view->refresh_error = shown;
        }
    }
    view->account_pending = device.pending;
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Cached and fresh views both pass through here, so notices do not depend on a download having
    // happened.
    addons::notify_catalog_updates(*view, addons::workspace_notice_sink(), now_ms);
    return *view;
}

// The catalog package of that add-on and version, looked up under the registry lock; nothing is
// downloaded when the catalog is missing, out of date, or does not list it unrevoked.
addons::CatalogPackage selected_package(addons::ExtensionHost& host, const std::string& addon_id,
                                        const std::string& version) {
    return under_registry_lock(host, [&](addons::RegistryCore& core) {
        // One reading of the time serves both lookups, so the catalog cannot be in date for the
        // first and out of date for the second.
        const auto now = core.now();
        const auto& catalog = addons::find_catalog_package(core.verified_catalogs, addon_id, now);
        return addons::find_catalog_package_for_addon(catalog, addon_id, version, now);
    });
}

struct CatalogChoice {
    std::string addon_id;
    std::string version;
};

CatalogChoice read_choice(call::Call& call) {
    const call::Args args(call);
    return {args.req<std::string>("addonId"), args.req<std::string>("version")};
}

}  // namespace

call::Answer addon_trusted_catalog_list(call::Call& call) {
    // A missing `refresh` counts as false and leaves the decision to the reuse interval.
    const bool refresh = call::Args(call).opt<bool>("refresh").value_or(false);
    auto host = extension_host(call);
    // The job captures the shared pointer by value, which keeps the host alive until the job is
    // done.
    return call::record_answer(call::blocking_job([host, refresh] { return list_catalog(*host, refresh); }));
}

call::Answer addon_trusted_catalog_install(call::Call& call) {
    const auto choice = read_choice(call);
    auto host = extension_host(call);
    return call::record_answer(call::blocking_job([host, choice] {
        const auto selected = selected_package(*host, choice.addon_id, choice.version);
        // No host lock while the package downloads: other add-on commands go on meanwhile.
        const std::string bytes =
            account::download_extension_resource(selected.package_request_target, account::kPackageDownloadLimit);
        // The lock is taken a second time, so the registry may have moved on since the lookup;
        // `selected` is the entry as it stood before the download.
        return under_registry_lock(
            *host, [&](addons::RegistryCore& core) { return addons::install_from_catalog(core, selected, bytes); });
    }));
}

call::Answer addon_trusted_catalog_update(call::Call& call) {
    const auto choice = read_choice(call);
    auto host = extension_host(call);
    return call::record_answer(call::blocking_job([host, choice] {
        const auto selected = selected_package(*host, choice.addon_id, choice.version);
        const std::string bytes =
            account::download_extension_resource(selected.package_request_target, account::kPackageDownloadLimit);
        // Gets the host itself and is called with no registry lock held, because a lifecycle
        // change takes the lifecycle lock before the registry lock.
        return addons::host_trusted_catalog_update(*host, choice.addon_id, selected, bytes);
    }));
}

}  // namespace qm::addons::commands

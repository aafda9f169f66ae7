#include "features/sync/destinations.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/engines.hpp"
#include "features/sync/s3_transport.hpp"
#include "features/sync/sync_config.hpp"
#include "features/sync/transport.hpp"

namespace qm::sync {
namespace {

constexpr std::size_t kRecentManifestScan = 2000;
constexpr std::size_t kRecentDefaultCount = 25;

bool blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

std::string time_stamp() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return fmt::format("{}", ns < 0 ? 0 : ns);
}

DestinationConfig new_destination(DestinationKind kind, const std::string& display_name, std::string default_name,
                                  std::string target, std::optional<std::string> group) {
    DestinationConfig d;
    d.id = fmt::format("{}-{}", kind_wire_name(kind), time_stamp());
    d.display_name = blank(display_name) ? std::move(default_name) : display_name;
    d.kind = kind;
    d.bucket_or_path = std::move(target);
    d.group = std::move(group);
    d.enabled = true;
    return d;
}

SyncConfig save_new_destination(const DestinationConfig& dest) {
    return change_sync_config([&](SyncConfig& config) { upsert_destination_config(config, dest); });
}

// After a destination's kind or user name changed, its secrets filed under the old ones would
// never be read again, nor erased with the destination: the restic password (which belongs to
// the repository, not to the account) moves to the new user name; what is left is erased. A
// credential store that cannot do it leaves the change saved.
void carry_secrets(const DestinationConfig& before, const DestinationConfig& after) {
    if (before.kind == after.kind && destination_secret_label(before) == destination_secret_label(after)) return;
    try {
        if (before.kind == after.kind)
            if (auto password = read_restic_password(before)) store_restic_password(after, *password);
        erase_destination_secrets(before);
    } catch (const AppError&) {
    }
}

bool s3_compatible(DestinationKind kind) {
    using K = DestinationKind;
    return kind == K::aws_s3 || kind == K::backblaze_b2 || kind == K::cloudflare_r2 || kind == K::wasabi;
}

}  // namespace

SyncConfig add_local_destination(const AddLocalBackupRequest& request) {
    std::string path(utf8::trim_white_space(request.path));
    if (path.empty()) throw AppError::invalid("local folder path is required");
    auto dest = new_destination(DestinationKind::local_folder, request.display_name,
                                fmt::format("Local folder ({})", path), path, request.group);
    // Refuse before the folder is made, so that a refused request leaves nothing behind.
    if (auto refused = validate_destination_config(dest)) throw AppError::invalid(*refused);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec) throw AppError::io_errno(ec.value());
    }
    return save_new_destination(dest);
}

SyncConfig add_smb_destination(const AddSmbBackupRequest& request) {
    std::string target(utf8::trim_white_space(request.unc_or_mount));
    if (target.empty()) throw AppError::invalid("SMB destination needs a UNC path or a mount point");
    auto dest = new_destination(DestinationKind::smb_share, request.display_name,
                                fmt::format("SMB share ({})", target), target, request.group);
    dest.username = request.username;
    auto saved = save_new_destination(dest);
    // A password without a user name has no label to be filed under and is dropped.
    if (request.username && request.password && !request.password->empty())
        store_destination_secret(dest, *request.password);
    return saved;
}

SyncConfig add_cloud_destination(const AddCloudBackupRequest& request) {
    auto kind = kind_from_wire_name(request.kind);
    if (!kind) throw AppError::invalid(fmt::format("unsupported cloud destination kind '{}'", request.kind));
    if (!s3_compatible(*kind))
        throw AppError::invalid(fmt::format("This destination type only handles S3-compatible storage (got '{}'). "
                                            "Pick that provider's own destination type instead.",
                                            request.kind));
    if (blank(request.bucket)) throw AppError::invalid("bucket name is required");
    if (blank(request.access_key) || blank(request.secret_key))
        throw AppError::invalid("both access key and secret key are required for cloud destinations");
    // An endpoint holding a password is refused by the destination's own check, which comes first.
    if (request.endpoint && !password_in_address("endpoint", *request.endpoint))
        if (auto problem = s3_endpoint_problem(*request.endpoint)) throw AppError::invalid(*problem);
    auto dest = new_destination(*kind, request.display_name,
                                fmt::format("{} ({})", kind_display_name(*kind), request.bucket), request.bucket,
                                request.group);
    dest.endpoint = request.endpoint;
    dest.region = request.region;
    dest.prefix = request.prefix;
    dest.username = request.access_key;
    auto saved = save_new_destination(dest);
    store_destination_secret(dest, request.secret_key);
    return saved;
}

SyncConfig set_cloud_credentials(const CloudBackupCredentialsRequest& request) {
    if (blank(request.access_key) || blank(request.secret_key))
        throw AppError::invalid("both access key and secret key are required");
    std::optional<DestinationConfig> before;
    DestinationConfig after;
    auto saved = change_sync_config([&](SyncConfig& config) {
        auto it = std::find_if(config.destinations.begin(), config.destinations.end(),
                               [&](const DestinationConfig& d) { return d.id == request.destination_id; });
        if (it == config.destinations.end())
            throw AppError::invalid(fmt::format("no destination '{}'", request.destination_id));
        if (!s3_compatible(it->kind) && it->kind != DestinationKind::azure_blob)
            throw AppError::invalid("this destination kind does not store an access key in the keychain");
        before = *it;
        it->username = request.access_key;
        after = *it;
    });
    store_destination_secret(after, request.secret_key);
    // The secret filed under the old key id would otherwise stay in the store unused.
    carry_secrets(*before, after);
    return saved;
}

SyncConfig upsert_destination(DestinationConfig dest) {
    std::optional<DestinationConfig> before;
    auto saved = change_sync_config([&](SyncConfig& config) {
        for (const auto& d : config.destinations)
            if (d.id == dest.id) {
                before = d;
                break;
            }
        upsert_destination_config(config, dest);
    });
    if (before) carry_secrets(*before, dest);
    return saved;
}

SyncConfig remove_destination(const std::string& id) {
    std::vector<DestinationConfig> removed;
    auto saved = change_sync_config([&](SyncConfig& config) {
        auto& dests = config.destinations;
        for (const auto& d : dests)
            if (d.id == id) removed.push_back(d);
        std::erase_if(dests, [&](const DestinationConfig& d) { return d.id == id; });
        for (auto& g : config.groups) std::erase(g.destination_ids, id);
        for (auto& b : config.repo_bindings) std::erase(b.destination_ids, id);
    });
    // Erased only once the removal is saved: a failed save keeps the destination usable.
    for (const auto& d : removed) {
        try {
            erase_destination_secrets(d);
        } catch (const AppError&) {
        }
    }
    return saved;
}

DestinationConfig find_destination(const SyncConfig& config, const std::string& id) {
    for (const auto& d : config.destinations)
        if (d.id == id) return d;
    throw AppError::invalid(fmt::format("no destination '{}'", id));
}

bool probe_destination(const DestinationConfig& dest) {
    if (dest.kind == DestinationKind::local_folder) {
        // Opening a local destination creates its folder; a test must not.
        struct stat st{};
        if (::stat(dest.bucket_or_path.c_str(), &st) != 0) return false;
    }
    auto transport = open_destination_transport(dest);
    return transport->test();
}

bool check_destination(const std::string& id) { return probe_destination(find_destination(load_sync_config(), id)); }

DestinationTestResult test_destination(const std::string& id) {
    const auto dest = find_destination(load_sync_config(), id);
    DestinationTestResult out{id, false, {}};
    try {
        out.ok = probe_destination(dest);
        out.message = out.ok ? fmt::format("{} reachable.", dest.display_name)
                             : fmt::format("{} did not respond. Check the path / endpoint / credentials.",
                                           dest.display_name);
    } catch (const AppError& e) {
        out.ok = false;
        out.message = fmt::format("{}: {}", dest.display_name, e.text());
    }
    return out;
}

void set_destination_secret(const SecretSetRequest& request) {
    auto kind = kind_from_wire_name(request.kind);
    if (!kind) throw AppError::invalid(fmt::format("unknown destination kind '{}'", request.kind));
    if (blank(request.secret)) throw AppError::invalid("destination secret is empty");
    const auto config = load_sync_config();
    auto it = std::find_if(config.destinations.begin(), config.destinations.end(),
                           [&](const DestinationConfig& d) { return d.id == request.destination_id; });
    // The secret is bound to the destination's address, so the destination must exist first.
    if (it == config.destinations.end())
        throw AppError::invalid(fmt::format(
            "no destination '{}'; add the destination before entering its secret", request.destination_id));
    // Filed under another kind, the secret would never be found by the destination.
    if (it->kind != *kind)
        throw AppError::invalid(fmt::format("destination '{}' is of kind '{}', not '{}'", request.destination_id,
                                            kind_wire_name(it->kind), request.kind));
    if (request.restic_password) {
        if (!restic_repository_url(*it)) throw AppError::invalid(restic_unsupported_text(it->kind));
        // The engine reads it under the destination's own label, so that is where it goes.
        store_restic_password(*it, request.secret);
        return;
    }
    std::optional<std::string_view> label;
    if (request.username) label = *request.username;
    store_destination_secret(*kind, request.destination_id, label, request.secret,
                             destination_server_identity(*it));
}

std::vector<ManifestEntry> recent_destination_entries(const std::string& destination_id, std::size_t limit) {
    const std::size_t wanted = limit == 0 ? kRecentDefaultCount : limit;
    auto entries = read_manifest_entries(kRecentManifestScan);
    std::vector<ManifestEntry> out;
    for (auto it = entries.rbegin(); it != entries.rend() && out.size() < wanted; ++it)
        if (it->destination_id == destination_id) out.push_back(std::move(*it));
    return out;
}

}  // namespace qm::sync

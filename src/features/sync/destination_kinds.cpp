#include "features/sync/destination_kinds.hpp"

#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/fields.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/destination_records.hpp"

namespace qm::sync {
namespace {

using credentials::bind_secret;
using credentials::unbind_secret;

// Indexed by the kind's value, like kDestinationKinds.
constexpr std::array<std::string_view, 19> kVariantNames = {
    "LocalFolder", "SmbShare",     "Sshfs",  "WebDav",    "Ftp",        "Sftp",    "AwsS3",
    "BackblazeB2", "CloudflareR2", "Wasabi", "AzureBlob", "GcpStorage", "Dropbox", "GoogleDrive",
    "OneDrive",    "Icloud",       "Mega",   "PCloud",    "Storj",
};
static_assert(std::size(kDestinationKinds) == kVariantNames.size());
static_assert(records::keyword_def<DestinationKind>.texts.size() == kVariantNames.size());

std::size_t index_of(DestinationKind kind) { return static_cast<std::size_t>(kind); }

void refuse_blank(std::string_view secret) {
    if (utf8::trim_white_space(secret).empty()) throw AppError::invalid("destination secret is empty");
}

}  // namespace

std::string_view kind_wire_name(DestinationKind kind) { return kDestinationKinds[index_of(kind)].id; }
std::string_view kind_stored_name(DestinationKind kind) {
    return records::keyword_def<DestinationKind>.texts[index_of(kind)];
}
std::string_view kind_display_name(DestinationKind kind) { return kDestinationKinds[index_of(kind)].display; }
std::string_view kind_variant_name(DestinationKind kind) { return kVariantNames[index_of(kind)]; }
std::string_view kind_support_level(DestinationKind kind) { return kDestinationKinds[index_of(kind)].support_level; }
bool kind_requires_credential(DestinationKind kind) { return kDestinationKinds[index_of(kind)].requires_credential; }
bool kind_is_available(DestinationKind kind) { return kind_support_level(kind) != "unavailable"; }

std::optional<DestinationKind> kind_from_wire_name(std::string_view wire) {
    for (DestinationKind k : all_destination_kinds())
        if (kind_wire_name(k) == wire) return k;
    return std::nullopt;
}

std::optional<DestinationKind> kind_from_stored_name(std::string_view stored) {
    for (DestinationKind k : all_destination_kinds())
        if (kind_stored_name(k) == stored) return k;
    return std::nullopt;
}

const std::vector<DestinationKind>& all_destination_kinds() {
    static const std::vector<DestinationKind> kinds = [] {
        std::vector<DestinationKind> out;
        for (std::size_t i = 0; i < kVariantNames.size(); ++i) out.push_back(static_cast<DestinationKind>(i));
        return out;
    }();
    return kinds;
}

AppError kind_not_available(DestinationKind kind) {
    return AppError::other(fmt::format(
        "{} is not available yet. Use a local folder, a network share, WebDAV, S3, R2, B2 or Wasabi instead.",
        kind_display_name(kind)));
}

std::string sync_secret_locator(DestinationKind kind, std::string_view identity) {
    return fmt::format("qvx-sync://{}/{}", kind_wire_name(kind), blob_sha256_hex(identity).substr(0, 24));
}

std::string restic_password_locator(DestinationKind kind, std::string_view identity) {
    return sync_secret_locator(kind, identity) + "/restic-password";
}

std::string destination_secret_label(const DestinationConfig& dest) {
    return dest.username ? *dest.username : std::string(kDefaultSecretLabel);
}

std::string destination_server_identity(const DestinationConfig& dest) {
    // Length-prefixed fields, so that no two different addresses give the same text.
    std::string out(kind_wire_name(dest.kind));
    for (const std::optional<std::string>* field : {&dest.endpoint, &dest.region}) {
        if (*field)
            out += fmt::format("|{}:{}", (*field)->size(), **field);
        else
            out += "|-";
    }
    out += fmt::format("|{}:{}", dest.bucket_or_path.size(), dest.bucket_or_path);
    return out;
}

void store_destination_secret(DestinationKind kind, std::string_view identity, std::optional<std::string_view> label,
                              std::string_view secret, std::string_view server) {
    refuse_blank(secret);
    credentials::bound_credential_store(sync_secret_locator(kind, identity), label.value_or(kDefaultSecretLabel),
                                     bind_secret(secret, server));
}

void store_destination_secret(const DestinationConfig& dest, std::string_view secret) {
    store_destination_secret(dest.kind, dest.id, destination_secret_label(dest), secret,
                             destination_server_identity(dest));
}

std::optional<DestinationSecret> read_destination_secret(const DestinationConfig& dest,
                                                         std::optional<std::string_view> label) {
    std::string user = label ? std::string(*label) : destination_secret_label(dest);
    auto stored = credentials::bound_credential_get(sync_secret_locator(dest.kind, dest.id), user);
    if (!stored) return std::nullopt;
    auto secret = unbind_secret(stored->password, destination_server_identity(dest));
    if (!secret) return std::nullopt;
    return DestinationSecret{stored->username, std::move(*secret)};
}

void store_restic_password(const DestinationConfig& dest, std::string_view password) {
    refuse_blank(password);
    credentials::bound_credential_store(restic_password_locator(dest.kind, dest.id), destination_secret_label(dest),
                                     bind_secret(password, destination_server_identity(dest)));
}

std::optional<std::string> read_restic_password(const DestinationConfig& dest) {
    auto stored =
        credentials::bound_credential_get(restic_password_locator(dest.kind, dest.id), destination_secret_label(dest));
    if (!stored) return std::nullopt;
    return unbind_secret(stored->password, destination_server_identity(dest));
}

void erase_destination_secrets(const DestinationConfig& dest) {
    std::string label = destination_secret_label(dest);
    credentials::bound_credential_erase(sync_secret_locator(dest.kind, dest.id), label);
    credentials::bound_credential_erase(restic_password_locator(dest.kind, dest.id), label);
}

namespace {

bool address_has_password(std::string_view address) {
    std::string_view rest = address;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);
    else if (rest.starts_with("//") || rest.starts_with("\\\\"))
        rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    auto at = authority.rfind('@');
    return at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> password_in_address(std::string_view field, std::string_view address) {
    if (!address_has_password(address)) return std::nullopt;
    return fmt::format("destination {} must not contain a password; enter it as the destination's secret", field);
}

std::optional<std::string> password_in_mirror_address(std::string_view address) {
    if (!address_has_password(address)) return std::nullopt;
    return "mirror remote_url must not contain a password or token; remove it from the address and let Git's "
           "credential helper supply it";
}

}  // namespace qm::sync

#pragma once
// The names and abilities of the destination kinds, the credential locator under which a
// destination's secret is filed, and the checks that keep secrets out of addresses.
//
// A stored secret is bound to the server it was entered for: the credential store holds it
// together with a digest of the destination's address (kind, endpoint, region, bucket or path).
// When the address changes, the old secret no longer answers, so it is never sent to a server the
// user did not enter it for; the user enters it again for the new one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/app_error.hpp"
#include "features/sync/run_report_records.hpp"

namespace qm::sync {

// The label a secret is filed under when the destination names no user.
inline constexpr std::string_view kDefaultSecretLabel = "quillmoor-sync";

// The kind's names: wire ("s3"), stored ("aws_s3"), display ("Amazon S3") and variant
// ("AwsS3", used where a message prints the kind as such).
std::string_view kind_wire_name(DestinationKind kind);
std::string_view kind_stored_name(DestinationKind kind);
std::string_view kind_display_name(DestinationKind kind);
std::string_view kind_variant_name(DestinationKind kind);
// "first_class", "limited" or "unavailable".
std::string_view kind_support_level(DestinationKind kind);
bool kind_requires_credential(DestinationKind kind);
// False for the kinds that answer every operation with kind_not_available().
bool kind_is_available(DestinationKind kind);
// Exact, case-sensitive.
std::optional<DestinationKind> kind_from_wire_name(std::string_view wire);
std::optional<DestinationKind> kind_from_stored_name(std::string_view stored);
// Every kind, in declaration order.
const std::vector<DestinationKind>& all_destination_kinds();

// AppError Other "{display} is not available yet. Use a local folder, ..." for a kind that has no
// working transport.
AppError kind_not_available(DestinationKind kind);

// "qvx-sync://{wire}/{first 12 bytes of SHA-256(identity) in lower-case hex}". The identity is the
// destination's id, untrimmed. A lookup key, not a secret.
std::string sync_secret_locator(DestinationKind kind, std::string_view identity);

// The separate locator of a restic repository's password, so that it never shares an item with
// the cloud secret key of the same destination.
std::string restic_password_locator(DestinationKind kind, std::string_view identity);

// The label a destination's secret is filed and read under: its username, else the default.
std::string destination_secret_label(const DestinationConfig& dest);

// What a secret is bound to: the destination's kind and every field that says which server is
// reached (endpoint, region, bucket_or_path), as one text.
std::string destination_server_identity(const DestinationConfig& dest);

// Files `secret` (unchanged, untrimmed) under the locator of `kind` and `identity` and under
// `label` (default label when none), bound to `server` (destination_server_identity of the
// destination it is for). Throws AppError Invalid "destination secret is empty" for a secret that
// is only white space, and the credential store's errors unchanged.
void store_destination_secret(DestinationKind kind, std::string_view identity, std::optional<std::string_view> label,
                              std::string_view secret, std::string_view server);
// The same for a destination record, under its own kind, id, label and address.
void store_destination_secret(const DestinationConfig& dest, std::string_view secret);

// A secret read back for a destination.
struct DestinationSecret {
    std::string username;  // as the store answered it (the label when it names none)
    std::string secret;
};

// The secret filed for `dest` under `label` (destination_secret_label when none); nothing when
// none is stored or when the one stored was entered for another server. Throws the credential
// store's errors unchanged.
std::optional<DestinationSecret> read_destination_secret(const DestinationConfig& dest,
                                                         std::optional<std::string_view> label = std::nullopt);

// The restic repository password of `dest`, filed and read like the destination's secret but
// under restic_password_locator.
void store_restic_password(const DestinationConfig& dest, std::string_view password);
std::optional<std::string> read_restic_password(const DestinationConfig& dest);

// Removes the destination's secret and its restic password (entries that are not there are no
// error). Throws the credential store's errors.
void erase_destination_secrets(const DestinationConfig& dest);

// The text of a refusal when `address` carries a password in its user part ("scheme://user:pw@host",
// "user:pw@host", "//user:pw@server/share"); nothing otherwise. A user name alone is allowed.
// `field` names the address in the text ("destination {field} must not ...").
std::optional<std::string> password_in_address(std::string_view field, std::string_view address);
// The same for a mirror's address: git would put the password on its command line, where any user
// of the computer can read it, and it would be kept in "sync_jobs.toml".
std::optional<std::string> password_in_mirror_address(std::string_view address);

}  // namespace qm::sync

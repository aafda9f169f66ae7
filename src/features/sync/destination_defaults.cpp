/*
 * Builds the starting values of a new destination's form from a wire name. The name is resolved to
 * a kind, general labels are filled in, and a row of the constant table, where the kind has one,
 * then replaces them.
 */
#include "features/sync/destination_defaults.hpp"

#include "features/sync/destination_kinds.hpp"

namespace qm::sync {
namespace {

// The documentation link for kinds without a row, and for the local folder row.
constexpr std::string_view kProductSite = "https://www.zorvharbor.com/";

// The views point at string literals, which live as long as the program, so the table can be
// constexpr and owns nothing.
struct Row {
    DestinationKind kind;
    std::string_view endpoint_hint;
    std::string_view region;
    std::string_view access_label;
    std::string_view secret_label;
    std::string_view docs_url;
};

// The kinds with their own form; every other kind gets the plain user and secret labels.
constexpr Row kRows[] = {
    {DestinationKind::local_folder, "C:/backup/quillmoor or /home/me/backup", "", "", "", kProductSite},
    {DestinationKind::smb_share, "\\\\\\\\server\\\\share or /mnt/share", "", "SMB Username", "SMB Password",
     "https://learn.microsoft.com/en-us/windows-server/storage/file-server/file-server-smb-overview"},
    {DestinationKind::aws_s3, "{bucket}.s3.{region}.amazonaws.com", "us-east-1", "Access Key ID",
     "Secret Access Key", "https://docs.aws.amazon.com/IAM/latest/UserGuide/id_credentials_access-keys.html"},
    {DestinationKind::backblaze_b2, "{bucket}.s3.{region}.backblazeb2.com", "us-west-002", "Key ID (application key)",
     "Application Key", "https://www.backblaze.com/docs/cloud-storage-application-keys"},
    {DestinationKind::cloudflare_r2, "{account_id}.r2.cloudflarestorage.com", "auto", "R2 Access Key ID",
     "R2 Secret Access Key", "https://developers.cloudflare.com/r2/api/s3/tokens/"},
    {DestinationKind::wasabi, "{bucket}.s3.{region}.wasabisys.com", "us-east-1", "Access Key", "Secret Key",
     "https://docs.wasabi.com/docs/assign-an-access-key"},
};

}  // namespace

// Returns nullopt for a name that is no kind, which leaves the wording of the error to the caller.
std::optional<DestinationDefaults> destination_defaults(std::string_view wire_kind) {
    auto kind = kind_from_wire_name(wire_kind);
    if (!kind) return std::nullopt;
    DestinationDefaults out;
    // Spelled from the resolved kind, not copied from the argument.
    out.kind = std::string(kind_wire_name(*kind));
    out.display = std::string(kind_display_name(*kind));
    // These must be set before the loop, which overwrites them for a kind with a row.
    out.access_key_label = "User";
    out.secret_key_label = "Secret";
    out.docs_url = std::string(kProductSite);
    for (const auto& row : kRows) {
        // There is no break, so the loop visits all rows. Each kind has one row at most; if a
        // second were added, the later one would win.
        if (row.kind != *kind) continue;
        // A row replaces all five values together. For cloudflare_r2 the region becomes "auto" and
        // the label "User" becomes "R2 Access Key ID". Placeholders such as {account_id} are
        // copied unfilled, since the hint is text to show, not an address to open.
        out.default_endpoint_hint = std::string(row.endpoint_hint);
        out.default_region = std::string(row.region);
        out.access_key_label = std::string(row.access_label);
        out.secret_key_label = std::string(row.secret_label);
        out.docs_url = std::string(row.docs_url);
    }
    return out;
}

}  // namespace qm::sync

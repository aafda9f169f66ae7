/*
 * Writes a git bundle and a JSON manifest side by side onto a mounted drive, then records the
 * drive in the policy store. The order matters: the manifest needs the bundle's size and digest,
 * and the profile is saved after both files are written. A failure part way throws and leaves the
 * earlier files where they are. The wish to encrypt alters the note, the profile and the message,
 * but not the bundle.
 */
#include "features/backup/usb_handoff.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/backup/policy_lists.hpp"
#include "features/backup/snapshot_export.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/engines.hpp"

namespace qm::backup {
namespace fs = std::filesystem;
namespace {

const regex::Regex& not_letter_or_digit() {
    // Compiled once, on first use. Bytes that are not valid UTF-8 do not match, so they pass into
    // the id unchanged.
    static const regex::Regex re = *regex::Regex::compile(R"([^\p{L}\p{N}])", {.invalid_utf_never_matches = true});
    return re;
}

}  // namespace

std::string usb_profile_id(std::string_view mount_path) {
    std::string out = "usb_";
    std::size_t at = 0;
    // Copies the text between matches and puts one "_" for each match, so runs are not merged:
    // "/media/usb-1" gives "usb__media_usb_1".
    not_letter_or_digit().for_each_match(mount_path, [&](const regex::Match& m) {
        out.append(mount_path.substr(at, m.begin - at));
        out += '_';
        at = m.end;
    });
    out.append(mount_path.substr(at));
    return out;
}

std::string usb_handoff_note(bool encrypt) {
    // The bundle is written as it is: an encrypted hand-off is something the user still has to do.
    if (encrypt)
        return "Encrypt instruction was set, but this bundle is not encrypted. Apply OS-level disk encryption "
               "before unmount.";
    return "Plaintext handoff; consider BitLocker To Go or LUKS for sensitive repos.";
}

bool mount_path_exists(const std::string& mount_path) {
    std::error_code ec;
    // The error_code overload does not throw for a file system error; a path that cannot be
    // examined counts as missing.
    return fs::exists(fs::path(mount_path), ec);
}

UsbHandoffResult usb_handoff_start(const UsbStartRequest& req) {
    if (!mount_path_exists(req.mount_path))
        throw AppError::other(fmt::format("mount path {} does not exist", req.mount_path));
    const std::string name = sync::archive_repo_name(req.repo_path);
    // Both files share this base, so a bundle and its manifest can be paired by name.
    const std::string base = fmt::format("{}-{}", name, sync::archive_stamp(time_text::unix_now()));
    const fs::path mount(req.mount_path);
    const fs::path bundle_file = mount / (base + ".bundle");
    // git writes the bundle onto the drive itself; it is read back once for its digest.
    const sync::BundleFile bundle = sync::git_bundle_all_to_file(req.repo_path, bundle_file);
    const std::string sha = bundle.sha256_hex;
    const fs::path manifest_file = mount / (base + ".manifest.json");
    UsbHandoffManifest manifest;
    manifest.bundle_bytes = bundle.bytes;
    const std::string filename = bundle_file.filename().string();
    // JSON text has to be valid UTF-8; a name that is not is left empty, and the hand-off goes on.
    manifest.bundle_filename = utf8::is_valid(filename) ? filename : std::string();
    manifest.bundle_sha256_hex = sha;
    manifest.created_ms = time_text::unix_now_ms();
    manifest.encrypted_marker = false;
    manifest.note = usb_handoff_note(req.encrypt);
    manifest.repo_path = req.repo_path;
    std::string text;
    try {
        // The bundle is already on the drive here, so a manifest that cannot be written as JSON
        // ends the call with the bundle left alone.
        text = records::to_json(manifest, {.pretty = true});
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
    if (auto w = files::write_file(manifest_file, text, 0666); !w) throw AppError::io_errno(w.error());

    // Reached once both files are written, so a failed hand-off does not touch the remembered
    // profile.
    change_backup_mirroring_store([&](BackupMirroringStore& s) {
        UsbProfile profile{usb_profile_id(req.mount_path), name, req.mount_path, req.encrypt, time_text::unix_now_ms()};
        upsert_by_key(s.usb_profiles, std::move(profile), &UsbProfile::id);
    });

    UsbHandoffResult out;
    // For display: where a path is not valid UTF-8, this text differs from the real path.
    out.bundle_path = utf8::lossy(bundle_file.string());
    out.manifest_path = utf8::lossy(manifest_file.string());
    out.bytes = bundle.bytes;
    out.sha256_hex = sha;
    out.message = fmt::format("Wrote {} byte bundle + manifest to {}.", bundle.bytes, req.mount_path);
    if (req.encrypt) out.message += " The bundle is not encrypted: encrypt the drive before you unplug it.";
    return out;
}

std::vector<UsbProfile> list_usb_profiles() { return load_backup_mirroring_store().usb_profiles; }

}  // namespace qm::backup

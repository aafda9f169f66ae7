#pragma once
// Handing a repository over on a removable drive: a bundle of every reference and a manifest
// that describes it, written straight into the drive's folder, and the drive remembered as a
// profile in the policy store. Nothing is encrypted: a hand-off asked to be encrypted says so
// plainly and tells the user to encrypt the drive.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/mirroring_records.hpp"
#include "features/backup/snapshot_request_records.hpp"

namespace qm::backup {

// The manifest file; its keys are in byte order as written.
struct UsbHandoffManifest {
    std::uint64_t bundle_bytes = 0;
    std::string bundle_filename;
    std::string bundle_sha256_hex;
    std::int64_t created_ms = 0;
    bool encrypted_marker = false;  // whether the bundle is encrypted: never, so always false
    std::string format = "usb_handoff_v1";
    std::string note;
    std::string repo_path;

    bool operator==(const UsbHandoffManifest&) const = default;
};

constexpr auto record_fields(const UsbHandoffManifest*) {
    using namespace records;
    using R = UsbHandoffManifest;
    return record<R>("UsbHandoffManifest", req("bundle_bytes", &R::bundle_bytes),
                     req("bundle_filename", &R::bundle_filename), req("bundle_sha256_hex", &R::bundle_sha256_hex),
                     req("created_ms", &R::created_ms), req("encrypted_marker", &R::encrypted_marker),
                     req("format", &R::format), req("note", &R::note), req("repo_path", &R::repo_path));
}

struct UsbHandoffResult {
    bool ok = true;
    std::string bundle_path;
    std::string manifest_path;
    std::uint64_t bytes = 0;
    std::string sha256_hex;
    std::string message;

    bool operator==(const UsbHandoffResult&) const = default;
};

constexpr auto record_fields(const UsbHandoffResult*) {
    using namespace records;
    using R = UsbHandoffResult;
    return record<R>("UsbHandoffResult", req("ok", &R::ok), req("bundle_path", &R::bundle_path),
                     req("manifest_path", &R::manifest_path), req("bytes", &R::bytes),
                     req("sha256_hex", &R::sha256_hex), req("message", &R::message));
}

// "usb_" and the mount path with every character that is not a Unicode letter or digit made "_".
std::string usb_profile_id(std::string_view mount_path);

// The note of the manifest: what to do before unplugging the drive.
std::string usb_handoff_note(bool encrypt);

// Whether the mount folder can be examined (links followed); a hand-off starts only then.
bool mount_path_exists(const std::string& mount_path);

// Writes the pair into `bundle` form on the drive and remembers the drive (replacing the profile
// of the same id in place, else appending). Throws AppError Other "mount path {} does not exist"
// before anything is written, then what bundling, writing and the store throw; the files stay on
// the drive when the store fails.
UsbHandoffResult usb_handoff_start(const UsbStartRequest& req);

std::vector<UsbProfile> list_usb_profiles();

}  // namespace qm::backup

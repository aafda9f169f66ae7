#pragma once
// The sync engines: the blob producers (bundle, bare mirror, tarball) build one archive in memory
// that the runner stores on every destination; the self-driving engines (restic; borg and rsync
// are not available yet) are called once per destination and write to it themselves.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/sync/jobs_records.hpp"
#include "features/sync/run_report_records.hpp"
#include "features/sync/transport.hpp"

namespace qm::sync {

// "Bundle", "BareMirror", "Restic", "Borg", "Rsync", "Tarball": how a message prints the engine.
std::string_view engine_display_name(EngineKind engine);
// True for the engines that produce one archive (bundle, bare_mirror, tarball).
bool engine_is_blob_producer(EngineKind engine);

struct ProducedBlob {
    std::string repo_path;  // as the runner passed it
    // "{name}/bundle/{stamp}-{unique}.bundle", "{name}/bare/{stamp}-{unique}.tar",
    // "{name}/tarball/{stamp}-{unique}.tar"
    std::string key;
    std::string bytes;      // the whole archive
    std::string sha256_hex;
    EngineKind engine = EngineKind::bundle;
};

using BlobProducer = std::function<ProducedBlob(const std::string& repo_path)>;
using SelfDrivingEngine = std::function<StoredObject(const std::string& repo_path, const DestinationConfig& dest)>;

// The name that leads an archive's key: the path's last component (a trailing "/" ignored) when
// it is a normal name in valid UTF-8, else "repo".
std::string archive_repo_name(std::string_view repo_path);
// The UTC time as "%Y%m%dT%H%M%SZ".
std::string archive_stamp(std::int64_t unix_seconds);
// Twelve random hexadecimal digits that follow the stamp in a blob's key: two repositories of the
// same folder name backed up within one second (or one repository twice) get keys of their own,
// so no object written over another leaves the manifest naming a blob that is gone.
std::string archive_unique_part();

// The blob producers. Each throws the AppError of the step that failed.
ProducedBlob bundle_engine_produce(const std::string& repo_path);
// Clones the repository with `git clone --mirror` into a private work folder of its own (0700,
// under TMPDIR or /tmp, a name no other run shares), archives the mirror and removes the folder
// whether or not the run succeeded.
ProducedBlob bare_mirror_engine_produce(const std::string& repo_path);
// The whole working folder, .git and untracked files included.
ProducedBlob tarball_engine_produce(const std::string& repo_path);

// The producer of a blob engine; nothing for a self-driving one.
std::optional<BlobProducer> blob_producer_for(EngineKind engine);
// The entry of a self-driving engine; nothing for a blob producer.
std::optional<SelfDrivingEngine> self_driving_engine_for(EngineKind engine);

// True when `tool` with `args`, found through PATH, runs and exits with status 0.
bool probe_engine_binary(const std::string& tool, const std::vector<std::string>& args = {"--version"});

// The restic repository of a destination: a folder path for local, smb and sshfs; "s3:" and
// "b2:" addresses for the S3-compatible kinds (r2 needs an endpoint); nothing for other kinds.
std::optional<std::string> restic_repository_url(const DestinationConfig& dest);
// "restic does not support destination kind {variant} natively (yet). Try bundle or bare_mirror."
std::string restic_unsupported_text(DestinationKind kind);

// Runs restic for one destination: `init` (its failure ignored: the repository may exist), then
// `backup --json repo_path`. The repository password comes from its own credential entry
// (read_restic_password); for the cloud kinds the destination's access key id and secret key go
// to restic in its environment, never as arguments. The result's bytes are the backup's size from
// restic's summary.
StoredObject restic_engine_run(const std::string& repo_path, const DestinationConfig& dest);
// Always fail: "not available yet" when the program is installed, "binary not found" otherwise.
StoredObject borg_engine_run(const std::string& repo_path, const DestinationConfig& dest);
StoredObject rsync_engine_run(const std::string& repo_path, const DestinationConfig& dest);

// The total_bytes_processed of the summary line in restic's `backup --json` output; nothing when
// there is no summary.
std::optional<std::uint64_t> restic_summary_bytes(std::string_view json_lines);

}  // namespace qm::sync

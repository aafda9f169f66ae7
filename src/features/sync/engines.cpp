/*
 * Turns a repository into stored backup data in one of two ways. The blob route builds an archive
 * in memory and ends in finish_blob, which gives it a key and a hash and leaves storing it to the
 * caller. The self-driving route takes the destination as well and returns a finished StoredObject
 * or throws. blob_producer_for and self_driving_engine_for map an engine kind to its route, and no
 * kind is answered by both. Only restic does work on the second route: it resolves address,
 * password and cloud credentials before it touches the repository.
 */
#include "features/sync/engines.hpp"

#include <chrono>
#include <cstdlib>
#include <map>
#include <ctime>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/process.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/tar_writer.hpp"
#include "git/runner.hpp"

namespace qm::sync {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kAwsS3Host = "s3.amazonaws.com";
constexpr std::string_view kWasabiS3Host = "s3.wasabisys.com";

// Common last step of the blob producers. For "/srv/notes" with folder "bundle" at Unix time 0 the
// key is "notes/bundle/19700101T000000Z-", then twelve hex digits, then ".bundle".
ProducedBlob finish_blob(const std::string& repo_path, std::string bytes, EngineKind engine, std::string_view folder,
                         std::string_view extension) {
    ProducedBlob blob;
    blob.repo_path = repo_path;
    blob.key = fmt::format("{}/{}/{}-{}.{}", archive_repo_name(repo_path), folder, archive_stamp(time_text::unix_now()),
                           archive_unique_part(), extension);
    // The hash must be taken before the next line, because the move leaves `bytes` with
    // unspecified contents.
    blob.sha256_hex = blob_sha256_hex(bytes);
    blob.bytes = std::move(bytes);
    blob.engine = engine;
    return blob;
}

std::string trimmed_error(const process::Output& out) {
    std::string err = utf8::lossy(out.err);
    return std::string(utf8::trim_white_space(err));
}

// Repository address and password travel in the environment, not in `args`. That keeps them out of
// the process list and out of the error below, which quotes the arguments in full.
std::string run_restic_command(const std::vector<std::string>& args, const std::string& repository,
                               const std::string& password, const std::map<std::string, std::string>& extra_env) {
    process::Command cmd;
    cmd.program = "restic";
    cmd.args = args;
    cmd.proxy_credentials = true;  // a cloud repository is reached through the program's proxy
    cmd.env["RESTIC_REPOSITORY"] = repository;
    cmd.env["RESTIC_PASSWORD"] = password;
    // Applied last, so an entry here would replace a variable of the same name set above.
    for (const auto& [name, value] : extra_env) cmd.env[name] = value;
    auto run = process::run(cmd);
    // Two separate failures: no result means restic never started, while a result without success
    // carries its exit status and its own error output.
    if (!run) throw AppError::other(fmt::format("spawn restic: {}", os_error_text(run.error().code)));
    if (!run->success()) {
        std::string joined;
        for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;
        throw AppError::other(
            fmt::format("restic {} failed ({}): {}", joined, child_exit_text(*run), trimmed_error(*run)));
    }
    return utf8::lossy(run->out);
}

// The cloud credentials restic reads from its environment for the kinds that need them.
std::map<std::string, std::string> restic_cloud_environment(const DestinationConfig& dest) {
    // Cloudflare R2 and Wasabi speak the S3 protocol, so restic reaches them through its S3
    // backend and reads the AWS variable names for them too.
    bool s3_like = dest.kind == DestinationKind::aws_s3 || dest.kind == DestinationKind::cloudflare_r2 ||
                   dest.kind == DestinationKind::wasabi;
    // Kinds without cloud keys get an empty map here, before the credential store is read, so a
    // folder destination works without a filed secret.
    if (!s3_like && dest.kind != DestinationKind::backblaze_b2) return {};
    auto secret = read_destination_secret(dest);
    if (!secret) throw AppError::invalid("no secret access key in keychain. Add it via Settings > Sync destinations.");
    // The key id filed together with the secret wins, since the two belong together; the
    // destination's own user name is the fallback. With neither, the id is empty and restic is
    // left to report it.
    std::string key_id = !secret->username.empty() ? secret->username : dest.username.value_or("");
    if (s3_like) return {{"AWS_ACCESS_KEY_ID", key_id}, {"AWS_SECRET_ACCESS_KEY", secret->secret}};
    return {{"B2_ACCOUNT_ID", key_id}, {"B2_ACCOUNT_KEY", secret->secret}};
}

}  // namespace

std::string_view engine_display_name(EngineKind engine) {
    switch (engine) {
        case EngineKind::bundle: return "Bundle";
        case EngineKind::bare_mirror: return "BareMirror";
        case EngineKind::restic: return "Restic";
        case EngineKind::borg: return "Borg";
        case EngineKind::rsync: return "Rsync";
        case EngineKind::tarball: return "Tarball";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler that checks switches can point at an engine added without a name.
    return "Bundle";
}

// Must list the same engines as blob_producer_for; a new producer has to be added in both.
bool engine_is_blob_producer(EngineKind engine) {
    return engine == EngineKind::bundle || engine == EngineKind::bare_mirror || engine == EngineKind::tarball;
}

// "/srv/notes/" loses its trailing slash and gives "notes". "/" is kept by the size check, leaves
// nothing after its slash and gives "repo".
std::string archive_repo_name(std::string_view repo_path) {
    while (repo_path.size() > 1 && repo_path.back() == '/') repo_path.remove_suffix(1);
    std::string_view last =
        repo_path.substr(repo_path.rfind('/') == std::string_view::npos ? 0 : repo_path.rfind('/') + 1);
    // The name becomes the first folder of the key, so "." and ".." are replaced: as path
    // components they would point at another folder instead of naming one.
    if (last.empty() || last == "." || last == ".." || !utf8::is_valid(last)) return "repo";
    return std::string(last);
}

// The first twelve digits of a version 4 UUID are all random; the thirteenth is the fixed version
// digit, so a longer cut would gain nothing from it.
std::string archive_unique_part() { return uuid::new_v4_simple().substr(0, 12); }

std::string archive_stamp(std::int64_t unix_seconds) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0. For 86400 the fields are 70, 0 and 2, which
    // print as "19700102T000000Z". The fixed widths make names sort by time.
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

ProducedBlob bundle_engine_produce(const std::string& repo_path) {
    std::string bytes = git_bundle_all_bytes(repo_path);
    return finish_blob(repo_path, std::move(bytes), EngineKind::bundle, "bundle", "bundle");
}

ProducedBlob bare_mirror_engine_produce(const std::string& repo_path) {
    // Owns the folder that holds the clone. It has to stay in scope until the archive has been
    // read into memory, and its destructor also covers the throws below.
    const PrivateWorkDir work("qvx-mirror-");
    fs::path mirror = work.path() / "mirror.git";
    process::Command cmd;
    cmd.program = "git";
    // "--" keeps a path that starts with "-" from being read as an option.
    cmd.args = {"clone", "--mirror", "--", repo_path, mirror.string()};
    // The clone lists every reference of the repository, and would wait on a named pipe there.
    git::refuse_waiting_run(".", cmd.args);
    cmd.env = process::english_messages_env();  // git's words go into the error
    auto run = process::run(cmd);
    if (!run) throw AppError::other(fmt::format("spawn git clone --mirror: {}", os_error_text(run.error().code)));
    if (!run->success())
        throw AppError::other(
            fmt::format("git clone --mirror failed ({}): {}", child_exit_text(*run), trimmed_error(*run)));
    // The tar is complete in memory here, so nothing in the result refers to the work folder once
    // it is gone.
    std::string archive = tar_archive_of(mirror);
    return finish_blob(repo_path, std::move(archive), EngineKind::bare_mirror, "bare", "tar");
}

// Reads the folder in place, with no clone and no git command, so files that change during the run
// are archived as they are found.
ProducedBlob tarball_engine_produce(const std::string& repo_path) {
    std::string archive = tar_archive_of(fs::path(repo_path));
    return finish_blob(repo_path, std::move(archive), EngineKind::tarball, "tarball", "tar");
}

std::optional<BlobProducer> blob_producer_for(EngineKind engine) {
    switch (engine) {
        case EngineKind::bundle: return BlobProducer(bundle_engine_produce);
        case EngineKind::bare_mirror: return BlobProducer(bare_mirror_engine_produce);
        case EngineKind::tarball: return BlobProducer(tarball_engine_produce);
        // Empty for the self-driving engines; the caller has to check before calling the producer.
        default: return std::nullopt;
    }
}

std::optional<SelfDrivingEngine> self_driving_engine_for(EngineKind engine) {
    switch (engine) {
        case EngineKind::restic: return SelfDrivingEngine(restic_engine_run);
        case EngineKind::borg: return SelfDrivingEngine(borg_engine_run);
        case EngineKind::rsync: return SelfDrivingEngine(rsync_engine_run);
        default: return std::nullopt;
    }
}

// A program that cannot be started and one that exits with an error both give false; nothing is
// thrown for either.
bool probe_engine_binary(const std::string& tool, const std::vector<std::string>& args) {
    process::Command cmd;
    cmd.program = tool;
    cmd.args = args;
    cmd.output_limit = 1 << 20;
    auto run = process::run(cmd);
    return run && run->success();
}

std::optional<std::string> restic_repository_url(const DestinationConfig& dest) {
    // Called only in the cloud cases, so a folder path is returned exactly as configured.
    auto bucket = [&] { return trim_slashes(dest.bucket_or_path); };
    auto endpoint = [&]() -> std::optional<std::string> {
        if (!dest.endpoint) return std::nullopt;
        std::string e = *dest.endpoint;
        while (!e.empty() && e.back() == '/') e.pop_back();
        return e;
    };
    switch (dest.kind) {
        case DestinationKind::local_folder:
        case DestinationKind::smb_share:
        case DestinationKind::sshfs: return dest.bucket_or_path;
        case DestinationKind::aws_s3: return fmt::format("s3:{}/{}", kAwsS3Host, bucket());
        case DestinationKind::backblaze_b2: return fmt::format("b2:{}", bucket());
        case DestinationKind::cloudflare_r2:
            if (auto e = endpoint()) return fmt::format("s3:{}/{}", *e, bucket());
            return std::nullopt;
        case DestinationKind::wasabi:
            // Wasabi falls back to a default host when no endpoint is configured. R2 has no such
            // default above and answers nothing.
            return fmt::format("s3:{}/{}", endpoint().value_or(std::string(kWasabiS3Host)), bucket());
        default: return std::nullopt;
    }
}

std::string restic_unsupported_text(DestinationKind kind) {
    return fmt::format("restic does not support destination kind {} natively (yet). Try bundle or bare_mirror.",
                       kind_variant_name(kind));
}

std::optional<std::uint64_t> restic_summary_bytes(std::string_view json_lines) {
    std::optional<std::uint64_t> bytes;
    // Takes one line per turn. The last line may lack its newline: `find` then gives npos,
    // `substr` takes the rest, and the view is emptied to end the loop.
    while (!json_lines.empty()) {
        std::size_t nl = json_lines.find('\n');
        std::string_view line = json_lines.substr(0, nl);
        json_lines = nl == std::string_view::npos ? std::string_view() : json_lines.substr(nl + 1);
        // With exceptions switched off, a line that is not JSON becomes a discarded value. It
        // fails the is_object test and is skipped, so stray text between the records does no harm.
        auto value = nlohmann::json::parse(line, nullptr, false);
        if (!value.is_object() || value.value("message_type", "") != "summary") continue;
        auto it = value.find("total_bytes_processed");
        // Negative or fractional numbers are ignored. If several summary lines appear, the last
        // one with a usable number wins.
        if (it != value.end() && it->is_number_unsigned()) bytes = it->get<std::uint64_t>();
    }
    return bytes;
}

StoredObject restic_engine_run(const std::string& repo_path, const DestinationConfig& dest) {
    // restic has no "--version" flag (it answers "unknown flag" and fails): its subcommand says it.
    if (!probe_engine_binary("restic", {"version"}))
        throw AppError::other(
            "`restic` binary not found on PATH. Install it from "
            "https://restic.readthedocs.io/en/stable/020_installation.html "
            "and retry.");
    // Address, password and cloud keys are all resolved before the first restic command, so an
    // incomplete destination is refused without creating a repository.
    auto repository = restic_repository_url(dest);
    if (!repository) throw AppError::other(restic_unsupported_text(dest.kind));
    auto password = read_restic_password(dest);
    if (!password) throw AppError::invalid("restic needs a repo password in the keychain");
    auto cloud = restic_cloud_environment(dest);
    try {
        (void)run_restic_command({"init"}, *repository, *password, cloud);
    } catch (const AppError&) {
        // Most often the repository exists already; a real problem fails the backup below.
    }
    // "--" keeps a repository path that starts with "-" from being read as an option.
    std::string output = run_restic_command({"backup", "--json", "--", repo_path}, *repository, *password, cloud);
    StoredObject stored;
    stored.destination_id = dest.id;
    stored.key = "restic://" + *repository;
    // This hashes restic's JSON output, not the data in the repository, so it cannot be compared
    // with the stored files the way a blob's hash can.
    stored.sha256_hex = blob_sha256_hex(output);
    // A run without a usable summary still counts as a successful backup and records 0 bytes.
    stored.bytes = restic_summary_bytes(output).value_or(0);
    stored.ts =
        time_text::unix_now_ms();
    return stored;
}

StoredObject borg_engine_run(const std::string&, const DestinationConfig&) {
    // Both paths throw. The probe only decides whether the user is told to choose another engine
    // or that the program is missing.
    if (probe_engine_binary("borg"))
        throw AppError::other("The borg engine is not available yet. Use the bundle, bare mirror or restic engine.");
    throw AppError::other(
        "`borg` binary not found on PATH. Install BorgBackup from "
        "https://borgbackup.readthedocs.io/en/stable/installation.html "
        "to use this engine.");
}

StoredObject rsync_engine_run(const std::string&, const DestinationConfig&) {
    // Same pattern as borg_engine_run: the probe picks the message, and no StoredObject is ever
    // returned.
    if (probe_engine_binary("rsync"))
        throw AppError::other("The rsync engine is not available yet. Use the bundle, bare mirror or restic engine.");
    throw AppError::other(
        "`rsync` binary not found on PATH. Install it via your system package manager (apt/brew/choco) to use this "
        "engine.");
}

}  // namespace qm::sync

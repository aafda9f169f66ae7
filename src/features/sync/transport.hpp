#pragma once
// One opened backup destination: the single interface through which runs, restores and the
// destination checks reach a local folder, a mounted share, an SSHFS mount, WebDAV, FTP, SFTP or
// an S3-compatible store. Objects move whole (put takes every byte at once, get returns every
// byte); every operation blocks its thread, so callers run them on the blocking pool.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/sync/destination_kinds.hpp"
#include "features/sync/run_report_records.hpp"

namespace qm::http {
struct Request;
}

namespace qm::sync {

// What a successful put answers; the runner copies it into the destination's manifest line.
struct StoredObject {
    std::string destination_id;
    std::string key;  // exactly as the caller passed it, not normalised
    std::string sha256_hex;
    std::uint64_t bytes = 0;
    std::int64_t ts = 0;  // UTC milliseconds, taken once the data was stored

    bool operator==(const StoredObject&) const = default;
};

class DestinationTransport {
public:
    explicit DestinationTransport(DestinationConfig config) : config_(std::move(config)) {}
    virtual ~DestinationTransport() = default;
    DestinationTransport(const DestinationTransport&) = delete;
    DestinationTransport& operator=(const DestinationTransport&) = delete;

    const DestinationConfig& config() const { return config_; }
    // Whether the destination can be reached. Throws AppError only when the test cannot run.
    virtual bool test() = 0;
    // Stores the bytes under the key, replacing an earlier object. Throws AppError.
    virtual StoredObject put(std::string_view key, std::string_view bytes) = 0;
    // The whole object stored under the key. Throws AppError.
    virtual std::string get(std::string_view key) = 0;

protected:
    DestinationConfig config_;
};

// Backslashes become "/", then every leading "/" goes.
std::string normalize_object_key(std::string_view key);

// The text without any "/" at either end.
std::string trim_slashes(std::string_view text);

// The normalised key under the prefix trimmed of "/" at both ends ("{prefix}/{key}"), or the key
// alone when no prefix remains.
std::string prefixed_object_path(const std::optional<std::string>& prefix, std::string_view key);

// An object path as it goes into a URL: every byte but A-Z a-z 0-9 - _ . ~ and "/" written as
// "%" and two upper-case hex digits. Without it "#" and "?" would start a fragment or a query and
// store the object somewhere else (a repository folder named "c#x" would land on "c"), and curl
// refuses an FTP address holding a space.
std::string percent_encode_path(std::string_view path);

// The receipt of a put that just stored `bytes` under `key`.
StoredObject stored_object_now(const DestinationConfig& config, std::string_view key, std::string_view bytes);

// How long an object's transfer may stall before it ends: a minute.
inline constexpr std::chrono::seconds kObjectStallLimit{60};

// The settings the object stores' requests share: no User-Agent, no cap on the body, and for an
// object's upload or download no total limit but an end once it moves slower than 1 KiB/s for
// `stall` (a large blob on a slow line may rightly take hours); other requests end after 120
// seconds.
void set_object_request_limits(http::Request& request, std::chrono::seconds stall = kObjectStallLimit);

// The first `chars` characters of an error answer, read as UTF-8 with bad sequences replaced.
std::string response_excerpt(std::string_view body, std::size_t chars);

// The file work of the folder transports. The key is normalised and must stay under the root:
// a key with a ".." component is refused (AppError Invalid), so no object is written or read
// outside its folder. Failures are AppError Io.
void write_object_file(const std::filesystem::path& root, std::string_view key, std::string_view bytes);
std::string read_object_file(const std::filesystem::path& root, std::string_view key);

// How a destination's secret is found: (destination, user label) -> the secret filed for it,
// nothing when none is stored. Throws the credential store's errors.
using SecretLookup =
    std::function<std::optional<DestinationSecret>(const DestinationConfig&, std::string_view label)>;
// The credential store under the destination's locator (bound to its server).
std::optional<DestinationSecret> stored_destination_secret(const DestinationConfig& config, std::string_view label);

// The transport of the destination's kind, reading its secret on the way. Throws AppError when the
// destination lacks what its kind needs; creating a missing local folder is the only side effect.
std::unique_ptr<DestinationTransport> open_destination_transport(DestinationConfig config,
                                                                 const SecretLookup& lookup = stored_destination_secret);

// A private folder for one transfer's temporary file (0700, its files 0600, a name no other user
// can guess), removed with its contents when the object goes.
class PrivateWorkDir {
public:
    explicit PrivateWorkDir(std::string_view prefix);
    ~PrivateWorkDir();
    PrivateWorkDir(const PrivateWorkDir&) = delete;
    PrivateWorkDir& operator=(const PrivateWorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes a 0600 file in the folder. Throws AppError Io.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace qm::sync

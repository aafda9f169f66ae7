#pragma once
// Self-update: ask the update service whether a newer release exists, download it, check its
// minisign signature against the configured key, and put it in place of the running AppImage.
// Plain C++ (no window): the facility calls it from the blocking pool.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"
#include "features/updater/semver.hpp"

namespace qm::updater {

inline constexpr std::string_view kPackageManagerRefusal = "This installation is updated by the system's package manager";

// What the endpoint's placeholders stand for on this machine.
struct Platform {
    std::string target = "linux";
    std::string arch;         // "x86_64", ...
    std::string bundle_type;  // "deb", "rpm", "appimage" or "unknown"
    SemVer current_version;
};

// The processor architecture as the kernel names it ("x86_64", "aarch64").
std::string machine_arch();

// Fills "{{target}}", "{{arch}}", "{{bundle_type}}" and "{{current_version}}" (also written
// URL-encoded, "%7B%7Barch%7D%7D") with their percent-encoded values.
std::string expand_endpoint(std::string_view endpoint_template, const Platform& platform);

// SemVer precedence: negative, zero or positive as `a` is older than, as old as or newer than
// `b`. Build metadata does not count.
int compare_versions(const SemVer& a, const SemVer& b);

// A release the service offers for this platform.
struct Release {
    std::string version;
    std::optional<std::string> date;  // pub_date as sent
    std::optional<std::string> body;  // notes
    std::string url;
    std::string signature;
    nlohmann::json raw_json;
};

// Reads the service's answer for this platform: {version, notes?, pub_date?, platforms:
// {"<target>-<arch>": {url, signature}}} or the flat {version, url, signature}.
Release parse_release(const nlohmann::json& document, const Platform& platform);

// Asks each endpoint in turn until one answers. Nothing when no newer release exists.
std::optional<Release> check_for_update(const http::Client& client, const std::vector<std::string>& endpoints,
                                        const Platform& platform);

// Checks a minisign signature over `file`. `signature_b64` is the Base64 of the signature
// file's text, `public_key_b64` the Base64 of the public key's two-line text. Throws AppError
// when the signature is not good.
void verify_signature(const std::filesystem::path& file, std::string_view signature_b64,
                      std::string_view public_key_b64, std::uint64_t max_bytes = 1ull << 30);

// Puts the verified download in place of the installation: only an AppImage installation
// (`appimage` names its file) can be replaced; every other kind is the package manager's.
void install_update(std::string_view bundle_type, const std::optional<std::filesystem::path>& appimage,
                    const std::filesystem::path& payload);

struct Settings {
    std::vector<std::string> endpoints;
    std::string public_key;  // Base64 of the two-line minisign public key
    Platform platform;
    std::optional<std::filesystem::path> appimage;
    std::uint64_t max_download_bytes = 1ull << 30;
    std::chrono::milliseconds download_timeout{std::chrono::minutes(30)};
};

// Reads the updater's facility settings ("endpoints", "pubkey").
Settings settings_from_config(const nlohmann::json& facility_settings, Platform platform,
                              std::optional<std::filesystem::path> appimage);

// Progress of a download: the length of the latest piece and the announced total.
using ProgressFn = std::function<void(std::uint64_t id, std::uint64_t chunk_length, std::optional<std::uint64_t> content_length)>;

// The releases found by `check`, by id, and what became of them. Safe to call from several
// threads; each operation on one id excludes the others on that id.
class Updater {
public:
    Updater(Settings settings, http::Client client);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // null when no newer release exists, else {id, version, currentVersion, date, body, rawJson}.
    nlohmann::json check();
    // Downloads and verifies the release; a release that fails verification is dropped.
    void download(std::uint64_t id, const ProgressFn& progress);
    // Installs a release downloaded before.
    void install(std::uint64_t id);
    void download_and_install(std::uint64_t id, const ProgressFn& progress);

private:
    struct Entry;
    std::shared_ptr<Entry> claim(std::uint64_t id);
    void release_claim(const std::shared_ptr<Entry>& entry);
    void do_download(Entry& entry, std::uint64_t id, const ProgressFn& progress);
    // Claims the entry, lets `prepare` leave it downloaded and verified, installs it and forgets
    // it; a failure on the way releases the claim and keeps the entry.
    void install_claimed(std::uint64_t id, const std::function<void(Entry&)>& prepare);
    void ensure_installable() const;
    std::filesystem::path work_dir();

    Settings settings_;
    http::Client client_;
    std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<Entry>> entries_;
    std::uint64_t next_id_ = 1;
    std::optional<std::filesystem::path> work_dir_;
};

}  // namespace qm::updater

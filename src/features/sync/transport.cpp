/*
 * Opens the transport that fits a destination's kind and holds the key, path and file helpers the
 * transports share. open_destination_transport checks the fields a kind needs and looks up its
 * secret before it builds anything, so an incomplete destination fails on opening and not at its
 * first transfer. Local folders, SMB shares and SSHFS mounts share one class over
 * write_object_file and read_object_file, which both turn a key into a path through the same
 * check. A put ends in stored_object_now, which makes the receipt once the bytes are stored.
 */
#include "features/sync/transport.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "features/sync/ftp_transport.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/s3_transport.hpp"
#include "features/sync/webdav_transport.hpp"

namespace qm::sync {

namespace {

std::string trimmed(std::string_view s) { return std::string(utf8::trim_white_space(s)); }

// Holds for codes whose value is an errno, as std::filesystem reports them on POSIX.
AppError io_error(const std::error_code& ec) { return AppError::io_errno(ec.value()); }

// The path of a normalised key under the root; a ".." component could leave the root and is
// refused, as is an empty key, which names the root itself.
std::filesystem::path object_file_path(const std::filesystem::path& root, std::string_view key) {
    // Normalising comes first: backslashes become "/", so "a\..\b" is split into components and
    // its ".." is seen. It also drops a leading "/", without which `root / rel` would discard the
    // root.
    const std::string rel = normalize_object_key(key);
    std::size_t start = 0;
    bool any = false;
    // "a/b" is walked with start 0, 2 and then 4, past its size of 3, which ends the loop. An
    // empty key gets one pass with an empty part and leaves `any` false.
    while (start <= rel.size()) {
        auto end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        const auto part = std::string_view(rel).substr(start, end - start);
        // Compared as a whole component: "a..b" passes, while "a/../b" is refused even though it
        // would stay under the root.
        if (part == "..") throw AppError::invalid(fmt::format("object key leaves its folder: {}", key));
        if (!part.empty() && part != ".") any = true;
        start = end + 1;
    }
    // Keys such as "." or "./" name no file either and end here with the empty ones.
    if (!any) throw AppError::invalid("object key is empty");
    return root / rel;
}

// Decides what put does about a missing root: a local one is made again by the write, the other
// two are refused, each with its own message.
enum class FolderKind { local, smb, sshfs };

// The root is passed beside the configuration because it may differ from it: for shares and mounts
// it is trimmed, while config_ keeps the text as stored for the messages.
class FolderTransport final : public DestinationTransport {
public:
    FolderTransport(DestinationConfig config, std::filesystem::path root, FolderKind kind)
        : DestinationTransport(std::move(config)), root_(std::move(root)), kind_(kind) {}

    bool test() override {
        std::error_code ec;
        // The error_code overload makes a root that is missing or cannot be examined answer false
        // instead of throwing.
        return std::filesystem::is_directory(root_, ec);
    }

    StoredObject put(std::string_view key, std::string_view bytes) override {
        // write_object_file creates missing parent folders, so with a share or mount point gone
        // the object would land in an ordinary folder on this computer. The root is therefore
        // looked up before each write.
        if (kind_ != FolderKind::local) {
            struct stat st{};
            if (::stat(root_.c_str(), &st) != 0) {
                if (kind_ == FolderKind::smb)
                    throw AppError::other(fmt::format(
                        "The share '{}' is not open on this computer. Open or map it first, then copy again.",
                        config_.bucket_or_path));
                throw AppError::other(fmt::format(
                    "SSHFS mount '{}' is not reachable. Mount the share first (sshfs user@host:/path /mnt/...).",
                    config_.bucket_or_path));
            }
        }
        write_object_file(root_, key, bytes);
        return stored_object_now(config_, key, bytes);
    }

    std::string get(std::string_view key) override { return read_object_file(root_, key); }

private:
    std::filesystem::path root_;
    FolderKind kind_;
};

// Stands in for kinds that can be configured but not used. Opening succeeds and config() works;
// each operation throws, test() too, since false would mean an unreachable destination.
class UnavailableTransport final : public DestinationTransport {
public:
    using DestinationTransport::DestinationTransport;
    bool test() override { throw unavailable(); }
    StoredObject put(std::string_view, std::string_view) override { throw unavailable(); }
    std::string get(std::string_view) override { throw unavailable(); }

private:
    AppError unavailable() const { return kind_not_available(config_.kind); }
};

bool has_text(const std::optional<std::string>& v) { return v && !trimmed(*v).empty(); }

// What a local object's file is given: readable by others as a file made with the usual mask was.
constexpr mode_t kObjectFileMode = 0644;

// A folder named from outside is never taken from the program's working folder (an older build
// stored what was typed, "~/backup" included).
const std::string& absolute_folder(const std::string& folder) {
    // Only the first byte counts: "~/backup" and "backup" are refused, and so is a path with a
    // leading space unless the caller trimmed it.
    if (!folder.starts_with('/'))
        throw AppError::invalid(fmt::format(
            "The destination folder is not an absolute path starting with /: edit the destination to name its "
            "full path ({})",
            folder));
    return folder;
}

}  // namespace

// Only the start is stripped: "\x\y/" becomes "x/y/", and doubled slashes inside stay. A key of
// slashes alone becomes empty.
std::string normalize_object_key(std::string_view key) {
    std::string out(key);
    for (auto& c : out)
        if (c == '\\') c = '/';
    const auto first = out.find_first_not_of('/');
    return first == std::string::npos ? std::string() : out.substr(first);
}

std::string trim_slashes(std::string_view text) {
    const auto b = text.find_first_not_of('/');
    // Text that is empty or all slashes has no first character to cut from. Otherwise "/a/b/" has
    // b = 1 and its last kept index 3, giving the 3 characters "a/b".
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(b, text.find_last_not_of('/') - b + 1));
}

// Prefix "/backups/" and key "\x\y" give "backups/x/y". Backslashes are converted in the key
// alone, not in the prefix.
std::string prefixed_object_path(const std::optional<std::string>& prefix, std::string_view key) {
    const std::string p = trim_slashes(prefix.value_or(""));
    std::string k = normalize_object_key(key);
    return p.empty() ? k : fmt::format("{}/{}", p, k);
}

// Works byte by byte on UTF-8, so "é" becomes "%C3%A9"; the unsigned type keeps bytes above 0x7F
// from going negative in the hex format. "%" is encoded as well, so a path must pass through once
// only: a second pass would turn "%20" into "%2520".
std::string percent_encode_path(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/')
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// Call it after the store has succeeded: the time is read here. The hash and size come from the
// caller's bytes, not from reading the object back.
StoredObject stored_object_now(const DestinationConfig& config, std::string_view key, std::string_view bytes) {
    return {config.id, std::string(key), blob_sha256_hex(bytes), bytes.size(), time_text::unix_now_ms()};
}

// The request's method must be set before this call, since it chooses the limits. A caller may
// tighten a value afterwards.
void set_object_request_limits(http::Request& req, std::chrono::seconds stall) {
    req.send_user_agent = false;
    req.max_body_bytes = std::numeric_limits<std::int64_t>::max();
    if (req.method == "PUT" || req.method == "GET") {
        req.timeout = std::chrono::milliseconds(0);
        req.stall_timeout = stall;
        req.stall_below_bytes_per_second = 1024;
    } else {
        req.timeout = std::chrono::seconds(120);
    }
}

std::string response_excerpt(std::string_view body, std::size_t chars) {
    const std::string text = utf8::lossy(body);
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < chars) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives a character's length, which holds because utf8::lossy has
        // already replaced bad sequences. Two characters of "aé!" end at byte 3, never inside the
        // "é".
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    return text.substr(0, std::min(i, text.size()));
}

std::optional<DestinationSecret> stored_destination_secret(const DestinationConfig& config, std::string_view label) {
    return read_destination_secret(config, label);
}

void write_object_file(const std::filesystem::path& root, std::string_view key, std::string_view bytes) {
    // Resolved before any folder is made, so a refused key leaves nothing behind on disk.
    const auto path = object_file_path(root, key);
    std::error_code ec;
    if (path.has_parent_path()) {
        // The folder has to stand before the temporary sibling can be written into it. Folders
        // already there are no error.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) throw io_error(ec);
    }
    // Through a temporary sibling renamed over the name: a run cut short leaves no half object
    // under a key the manifest may name, and an object is never partly replaced.
    records::atomic_replace(path, bytes, kObjectFileMode);
}

std::string read_object_file(const std::filesystem::path& root, std::string_view key) {
    auto r = files::read_file(object_file_path(root, key));
    if (!r) throw AppError::io_errno(r.error());
    return std::move(*r);
}

std::unique_ptr<DestinationTransport> open_destination_transport(DestinationConfig config, const SecretLookup& lookup) {
    using K = DestinationKind;
    // Each case takes what it needs out of `config` before its return statement moves it into the
    // transport.
    switch (config.kind) {
    case K::local_folder: {
        std::filesystem::path root = absolute_folder(config.bucket_or_path);
        struct stat st{};
        // Whatever already stands at the path is left alone, even a file, for which test() then
        // answers false. If stat fails for another reason, create_directories reports the error.
        if (::stat(root.c_str(), &st) != 0) {
            std::error_code ec;
            std::filesystem::create_directories(root, ec);
            if (ec) throw io_error(ec);
        }
        return std::make_unique<FolderTransport>(std::move(config), std::move(root), FolderKind::local);
    }
    case K::smb_share: {
        auto root = trimmed(config.bucket_or_path);
        if (root.empty())
            throw AppError::invalid("SMB destination needs a UNC path (\\\\server\\share) or mount point");
        // The literal is two backslashes: a UNC path skips the absolute path check, and anything
        // else must be a mount point starting with "/".
        if (!root.starts_with("\\\\")) absolute_folder(root);
        return std::make_unique<FolderTransport>(std::move(config), std::move(root), FolderKind::smb);
    }
    case K::sshfs: {
        auto root = trimmed(config.bucket_or_path);
        if (root.empty()) throw AppError::invalid("SSHFS destination needs a local mount point folder");
        // Called for its exception alone. Whether the mount point exists is left to put and test,
        // as mounts come and go while a transport is open.
        absolute_folder(root);
        return std::make_unique<FolderTransport>(std::move(config), std::move(root), FolderKind::sshfs);
    }
    case K::web_dav: {
        std::string base;
        if (config.endpoint)
            base = *config.endpoint;
        else if (config.bucket_or_path.size() > 3 && config.bucket_or_path.starts_with("http"))
            base = config.bucket_or_path;
        else
            throw AppError::invalid(
                "WebDAV destination needs a base URL in endpoint: an https address such as "
                "cloud.example.com/remote.php/dav/files/me");
        while (!base.empty() && base.back() == '/') base.pop_back();
        // Checked before the lookup, so no password is read for an address that will be refused.
        // Trailing slashes are gone by now because object_url adds its own.
        check_webdav_base_url(base);
        if (!config.username) throw AppError::invalid("WebDAV destination needs a username");
        const std::string user = *config.username;
        auto secret = lookup(config, user);
        if (!secret)
            throw AppError::invalid("no WebDAV password in keychain. Add it via Settings > Sync destinations.");
        return std::make_unique<WebDavTransport>(std::move(config), std::move(base), user, secret->secret);
    }
    case K::ftp:
    case K::sftp: {
        // curl would sign in with a password written into the address, past the credential store.
        if (config.kind == K::ftp)
            if (auto refusal = password_in_address("bucket_or_path", config.bucket_or_path))
                throw AppError::invalid(*refusal);
        std::optional<std::string> user;
        if (has_text(config.username)) user = *config.username;
        std::optional<std::string> password;
        // A missing FTP password is no error here, the transport simply gets none; for SFTP the
        // store is not asked at all.
        if (config.kind == K::ftp && user)
            if (auto secret = lookup(config, *user)) password = secret->secret;
        const bool sftp = config.kind == K::sftp;
        return std::make_unique<FtpTransport>(std::move(config), std::move(user), std::move(password), sftp);
    }
    case K::aws_s3:
    case K::backblaze_b2:
    case K::cloudflare_r2:
    case K::wasabi: {
        if (config.endpoint)
            if (auto problem = s3_endpoint_problem(*config.endpoint)) throw AppError::invalid(*problem);
        if (!config.username) throw AppError::invalid("S3 destination needs access_key in username field");
        auto secret = lookup(config, *config.username);
        if (!secret)
            throw AppError::invalid(
                "no secret access key in keychain. Add it via Settings > Sync destinations.");
        // A key id filed with the secret wins over the one in the configuration, so the id and
        // secret used belong together.
        std::string key_id = secret->username.empty() ? *config.username : secret->username;
        return std::make_unique<S3Transport>(std::move(config), std::move(key_id), secret->secret);
    }
    case K::azure_blob: {
        if (!config.username) throw AppError::invalid("Azure destination needs the account name in username");
        // The key is only looked for, not used: a missing name or key is reported first, and a
        // complete destination still opens as unavailable.
        if (!lookup(config, *config.username))
            throw AppError::invalid("no Azure storage account key in keychain");
        return std::make_unique<UnavailableTransport>(std::move(config));
    }
    // A kind without a case above ends here and fails when used, not when opened.
    default:
        return std::make_unique<UnavailableTransport>(std::move(config));
    }
}

PrivateWorkDir::PrivateWorkDir(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
    // mkdtemp replaces the six X in this buffer, so it must be a writable string, and path_ is set
    // only afterwards.
    std::string pattern = (base / fmt::format("{}XXXXXX", prefix)).string();
    if (!::mkdtemp(pattern.data())) throw AppError::io_errno(errno);
    path_ = pattern;
}

PrivateWorkDir::~PrivateWorkDir() {
    // A destructor must not throw, so a failed removal is dropped.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path PrivateWorkDir::write(std::string_view name, std::string_view bytes) const {
    auto p = path_ / std::string(name);
    // O_EXCL makes a name that already exists an error instead of overwriting it, so each name can
    // be written once.
    if (auto w = files::write_file(p, bytes, 0600, O_EXCL); !w) throw AppError::io_errno(w.error());
    return p;
}

}  // namespace qm::sync

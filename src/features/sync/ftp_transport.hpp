#pragma once
// The FTP and SFTP transport. It speaks no protocol itself: FTP goes through `curl`, SFTP through
// the OpenSSH `sftp` client in batch mode. Passwords and transfer commands never stand on a
// command line: curl reads the user and password from a configuration on its standard input, sftp
// its commands from a batch on its standard input (SFTP signs in with the user's SSH keys). The
// bytes pass through one file in a private temporary folder, removed before the call returns.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/sync/transport.hpp"

namespace qm::sync {

// An SFTP address taken apart.
struct SftpTarget {
    std::string login;               // "user@server", or the server alone
    std::string base_dir;            // empty: the account's login folder
    std::optional<std::string> port;  // ASCII digits

    bool operator==(const SftpTarget&) const = default;
};

// From the record's bucket_or_path ("[sftp://][user@]server[:port][/path]"); the record's
// username wins over one in the address. Throws AppError Invalid for an address without a server
// and for a server or user name that begins with "-" (sftp would read it as an option).
SftpTarget parse_sftp_address(const DestinationConfig& config);

// The remote path of a key under the target's folder and the record's prefix.
std::string sftp_object_path(const SftpTarget& target, const DestinationConfig& config, std::string_view key);

// The FTP URL of a key: bucket_or_path without its trailing "/", then "/" and the object path.
std::string ftp_object_url(const DestinationConfig& config, std::string_view key);

// `user = "NAME:PASSWORD"` and a line feed, backslashes doubled and double quotes escaped; nothing
// unless both are present. Throws AppError Invalid for a value holding a line break.
std::optional<std::string> curl_credentials_config(const std::optional<std::string>& user,
                                                   const std::optional<std::string>& password);

// A path in double quotes for a batch line: backslashes become "/", double quotes are escaped.
std::string sftp_quote_path(std::string_view path);

// The batch lines of an upload: "-mkdir" for each parent folder of the remote path, then "put".
std::string sftp_upload_batch(std::string_view local_path, std::string_view remote_path);

class FtpTransport final : public DestinationTransport {
public:
    FtpTransport(DestinationConfig config, std::optional<std::string> user, std::optional<std::string> password,
                 bool sftp)
        : DestinationTransport(std::move(config)), user_(std::move(user)), password_(std::move(password)), sftp_(sftp) {}

    const std::optional<std::string>& user() const { return user_; }
    bool has_password() const { return password_.has_value(); }
    bool is_sftp() const { return sftp_; }

    bool test() override;
    StoredObject put(std::string_view key, std::string_view bytes) override;
    std::string get(std::string_view key) override;

private:
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    bool sftp_ = false;
};

}  // namespace qm::sync

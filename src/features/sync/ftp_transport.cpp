/*
 * Moves backup objects by running other programs: the OpenSSH sftp client when sftp_ is set,
 * otherwise curl for FTP and FTPS. What the program must be told privately or as a script goes on
 * its standard input: credentials for curl, a command batch for sftp. Uploads pass through a file
 * in a private work folder that must outlive the run. Since both programs parse text, line breaks,
 * quotes and leading dashes in configured values are refused or escaped before use. SFTP signs in
 * with the computer's SSH key and does not use the stored password.
 */
#include "features/sync/ftp_transport.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::sync {

namespace {

std::string trimmed(std::string_view s) { return std::string(utf8::trim_white_space(s)); }

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// curl's configuration and the sftp batch are both read line by line, so a break inside a value
// would start a new option or command. The message names the field but not its value, which may be
// a password.
void refuse_line_break(std::string_view what, std::string_view value) {
    if (has_line_break(value))
        throw AppError::invalid(fmt::format("The {} holds a line break, which cannot be passed on safely", what));
}

std::string nanos_name(std::string_view prefix) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // A clock set before 1970 would give a negative count; 0 is used so the name gets no extra
    // minus sign.
    return fmt::format("{}{}", prefix, ns < 0 ? 0 : ns);
}

std::string err_text(const process::Output& out) { return trimmed(utf8::lossy(out.err)); }

// `start_error` is a format string checked only at run time and must hold one "{}" for the
// system's message. Only a failure to start throws; a non-zero exit comes back in the Output, so
// callers have to test success().
process::Output run_with_stdin(process::Command cmd, std::optional<std::string> input, std::string_view start_error) {
    cmd.input = std::move(input);
    cmd.stop_on_input_error = true;
    auto r = process::run(cmd);
    if (!r) throw AppError::other(fmt::format(fmt::runtime(start_error), os_error_text(r.error().code)));
    return std::move(*r);
}

constexpr std::string_view kCurlStart = "Could not start curl: {}";
constexpr std::string_view kSftpStart =
    "Could not start the OpenSSH sftp client: {}. Install OpenSSH on this computer.";

// curl with schemes held to FTP and FTPS (redirects included) and no user .curlrc (-q must come
// first); the configuration with the credentials goes on standard input.
process::Command curl_command(const std::optional<std::string>& config) {
    process::Command c;
    c.program = "curl";
    c.proxy_credentials = true;  // the transfer goes through the program's proxy
    // The leading "=" makes curl permit just these schemes instead of adding them to its defaults.
    c.args = {"-q", "--proto", "=ftp,ftps", "--proto-redir", "=ftp,ftps"};
    // "-K -" makes curl read its configuration from standard input. The caller must hand the same
    // `config` to run_with_stdin, or curl is told to read credentials that never come.
    if (config) {
        c.args.push_back("-K");
        c.args.push_back("-");
    }
    return c;
}

// curl would take such an address for an option. Trimming first means a space in front does not
// hide the dash.
void refuse_option_like_url(std::string_view url) {
    if (trimmed(url).starts_with("-")) throw AppError::invalid("The FTP address must not begin with \"-\"");
}

std::string object_path(const DestinationConfig& config, std::string_view key) {
    return prefixed_object_path(config.prefix, key);
}

process::Output run_sftp_batch(const SftpTarget& target, std::string batch) {
    process::Command c;
    c.program = "sftp";
    // "-b -" reads the commands from standard input. BatchMode turns off password and passphrase
    // prompts, so a missing key ends in an error instead of a wait for an answer.
    c.args = {"-b", "-", "-oBatchMode=yes", "-oConnectTimeout=10"};
    if (target.port) {
        c.args.push_back("-P");
        c.args.push_back(*target.port);
    }
    // A bare argument that sftp would read as an option if it began with "-"; parse_sftp_address
    // refuses such names.
    c.args.push_back(target.login);
    return run_with_stdin(std::move(c), std::move(batch), kSftpStart);
}

// Returns the error instead of throwing it, so the `throw` stays visible at the call. The
// refused-key case is recognised by the client's English wording.
AppError sftp_failure_error(std::string_view operation, const process::Output& out) {
    const std::string err = err_text(out);
    if (err.find("Permission denied") != std::string::npos)
        return AppError::other(
            "The SFTP server refused the SSH key on this computer. SFTP signs in with your SSH key, so add this "
            "computer's public key to the server.");
    return AppError::other(fmt::format("The SFTP {} did not finish: {}", operation, err));
}

}  // namespace

std::string ftp_object_url(const DestinationConfig& config, std::string_view key) {
    std::string base = config.bucket_or_path;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return fmt::format("{}/{}", base, percent_encode_path(object_path(config, key)));
}

std::optional<std::string> curl_credentials_config(const std::optional<std::string>& user,
                                                   const std::optional<std::string>& password) {
    // Both parts are needed. With either missing there is no configuration, and curl runs without
    // being given a login.
    if (!user || !password) return std::nullopt;
    refuse_line_break("FTP user name", *user);
    refuse_line_break("FTP password", *password);
    // Inside a quoted value of curl's configuration a backslash starts an escape and a quote ends
    // the value. The password a"b\c is therefore written as a\"b\\c.
    auto escape = [](std::string_view v) {
        std::string out;
        for (char c : v) {
            if (c == '\\') out += "\\\\";
            else if (c == '"') out += "\\\"";
            else out.push_back(c);
        }
        return out;
    };
    // curl splits this at the first colon, so colons in the password remain part of it.
    return fmt::format("user = \"{}:{}\"\n", escape(*user), escape(*password));
}

SftpTarget parse_sftp_address(const DestinationConfig& config) {
    std::string text = trimmed(config.bucket_or_path);
    if (text.starts_with("sftp://")) text.erase(0, 7);
    std::string host_part = text, path;
    if (const auto slash = text.find('/'); slash != std::string::npos) {
        host_part = text.substr(0, slash);
        path = "/" + text.substr(slash + 1);
    }
    std::optional<std::string> address_user;
    std::string rest = host_part;
    // The last "@" separates user and server, so a user name that itself contains "@" stays whole.
    if (const auto at = host_part.rfind('@'); at != std::string::npos) {
        address_user = host_part.substr(0, at);
        rest = host_part.substr(at + 1);
    }
    SftpTarget t;
    std::string server = rest;
    if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
        const std::string after = rest.substr(colon + 1);
        // Only a non-empty run of digits counts as a port; anything else after the colon stays
        // part of the server name.
        if (!after.empty() && after.find_first_not_of("0123456789") == std::string::npos) {
            t.port = after;
            server = rest.substr(0, colon);
        }
    }
    if (server.empty())
        throw AppError::invalid("The SFTP address needs a server name, like sftp://backup@nas.example.com/srv/backups.");
    std::optional<std::string> user;
    // A user name in the destination's settings wins over the one in the address; a blank one
    // counts as not set.
    if (config.username && !trimmed(*config.username).empty())
        user = *config.username;
    else
        user = address_user;
    if (server.starts_with("-") || (user && user->starts_with("-")))
        throw AppError::invalid("The SFTP server and user names must not begin with \"-\"");
    t.login = user ? fmt::format("{}@{}", *user, server) : server;
    // "/~/backups" becomes "backups", a path without a leading slash, which the server resolves
    // from the folder the login starts in.
    if (path.size() >= 3 && path.starts_with("/~/")) path.erase(0, 3);
    while (!path.empty() && path.back() == '/') path.pop_back();
    t.base_dir = path;
    return t;
}

std::string sftp_object_path(const SftpTarget& target, const DestinationConfig& config, std::string_view key) {
    const std::string p = object_path(config, key);
    // With no base folder the path stays relative; joining with "/" would turn it into one from
    // the server's root.
    return target.base_dir.empty() ? p : fmt::format("{}/{}", target.base_dir, p);
}

// Quotes keep a path with spaces as one argument of the batch command. Backslashes become slashes,
// so the only backslashes in the result are those that escape a quote.
std::string sftp_quote_path(std::string_view path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '\\') out.push_back('/');
        else if (c == '"') out += "\\\"";
        else out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string sftp_upload_batch(std::string_view local_path, std::string_view remote_path) {
    refuse_line_break("remote path", remote_path);
    refuse_line_break("temporary path", local_path);
    std::vector<std::string_view> parts;
    // Splits at every slash and keeps empty parts: "/srv/b/x.tar" gives "", "srv", "b" and
    // "x.tar". The empty first part is what marks an absolute path.
    for (std::size_t start = 0;;) {
        const auto slash = remote_path.find('/', start);
        parts.push_back(remote_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string batch;
    if (parts.size() >= 2) {
        std::string folder;
        // Creates one level at a time, since sftp's mkdir makes no parents. The example yields
        // mkdir for "/srv" and "/srv/b"; the last part is the file and is left out.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            // An empty part at the start sets the root; later ones come from doubled slashes and
            // are dropped.
            if (parts[i].empty()) {
                if (i == 0) folder = "/";
                continue;
            }
            if (!folder.empty() && folder.back() != '/') folder.push_back('/');
            folder += parts[i];
            // The leading "-" tells sftp to carry on if this command fails, as it does when the
            // folder already exists. Without it the first existing folder would end the batch.
            batch += fmt::format("-mkdir {}\n", sftp_quote_path(folder));
        }
    }
    // No "-" here: a failed upload has to end the batch with an error status, which put() checks.
    batch += fmt::format("put {} {}\n", sftp_quote_path(local_path), sftp_quote_path(remote_path));
    return batch;
}

bool FtpTransport::test() {
    if (sftp_) {
        const auto target = parse_sftp_address(config_);
        // "pwd" changes nothing on the server, so success shows that connection and login work,
        // not that the base folder exists or can be written.
        const auto out = run_sftp_batch(target, "pwd\n");
        if (out.success()) return true;
        // A refused key is thrown so the user learns how to mend it; other failed runs only answer
        // false.
        if (utf8::lossy(out.err).find("Permission denied") != std::string::npos) throw sftp_failure_error("test", out);
        return false;
    }
    // On this route every AppError becomes false, including a refused address and a curl that
    // cannot start. The SFTP route above lets such errors through.
    try {
        refuse_option_like_url(config_.bucket_or_path);
        const auto config = curl_credentials_config(user_, password_);
        auto cmd = curl_command(config);
        for (const char* a : {"-sS", "-I", "--connect-timeout", "5"}) cmd.args.push_back(a);
        cmd.args.push_back(config_.bucket_or_path);
        return run_with_stdin(std::move(cmd), config, kCurlStart).success();
    } catch (const AppError&) {
        return false;
    }
}

StoredObject FtpTransport::put(std::string_view key, std::string_view bytes) {
    if (sftp_) {
        const auto target = parse_sftp_address(config_);
        const std::string remote = sftp_object_path(target, config_, key);
        // Must stay in scope until sftp has finished, because the batch refers to the file by
        // path.
        const PrivateWorkDir work("qvx-sftp-");
        const auto local = work.write(nanos_name("qvx-sftp-"), bytes);
        const auto out = run_sftp_batch(target, sftp_upload_batch(local.string(), remote));
        if (!out.success()) throw sftp_failure_error("upload", out);
        return stored_object_now(config_, key, bytes);
    }
    const std::string url = ftp_object_url(config_, key);
    refuse_option_like_url(url);
    const auto config = curl_credentials_config(user_, password_);
    const PrivateWorkDir work("qvx-ftp-");
    const auto local = work.write(nanos_name("qvx-ftp-"), bytes);
    auto cmd = curl_command(config);
    // "-T" takes the next argument as the file to upload, so it has to stay last, right before the
    // local path. "-sS" hides the progress display but keeps error messages, which err_text
    // reports.
    for (const char* a : {"-sSf", "--ftp-create-dirs", "-T"}) cmd.args.push_back(a);
    cmd.args.push_back(local.string());
    cmd.args.push_back(url);
    const auto out = run_with_stdin(std::move(cmd), config, kCurlStart);
    if (!out.success()) throw AppError::other(fmt::format("The FTP upload did not finish: {}", err_text(out)));
    return stored_object_now(config_, key, bytes);
}

std::string FtpTransport::get(std::string_view key) {
    if (sftp_) {
        const auto target = parse_sftp_address(config_);
        const std::string remote = sftp_object_path(target, config_, key);
        // The batch is put together right here, not by sftp_upload_batch, so both paths need their
        // own line break checks.
        refuse_line_break("remote path", remote);
        const PrivateWorkDir work("qvx-sftp-get-");
        // Only a name is chosen; sftp creates the file, and it is read into memory before the work
        // folder goes away.
        const auto local = work.path() / nanos_name("qvx-sftp-get-");
        refuse_line_break("temporary path", local.string());
        const auto out = run_sftp_batch(
            target, fmt::format("get {} {}\n", sftp_quote_path(remote), sftp_quote_path(local.string())));
        if (!out.success()) throw sftp_failure_error("download", out);
        auto bytes = files::read_file(local);
        if (!bytes) throw AppError::io_errno(bytes.error());
        return std::move(*bytes);
    }
    const std::string url = ftp_object_url(config_, key);
    refuse_option_like_url(url);
    const auto config = curl_credentials_config(user_, password_);
    auto cmd = curl_command(config);
    // No output file is named, so curl writes the object to standard output. The captured output
    // is the result, and this route needs no work folder.
    cmd.args.push_back("-sSf");
    cmd.args.push_back(url);
    const auto out = run_with_stdin(std::move(cmd), config, kCurlStart);
    if (!out.success()) throw AppError::other(fmt::format("The FTP download did not finish: {}", err_text(out)));
    return out.out;
}

}  // namespace qm::sync

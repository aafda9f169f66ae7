/*
 * Attaches one local file to a release on GitHub or GitLab. upload_release_asset checks the file,
 * derives its content type from the name and branches on the forge. GitHub takes the file as the
 * raw body of one POST, sent by the account client to a separate upload root. GitLab takes two: a
 * multipart upload into the project, then a link from the release to the uploaded file. Errors are
 * thrown; answers with a 2xx status are read leniently, falling back on values known locally.
 */
#include "features/forge/release_upload.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/platform/app_version.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/forge_client.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_names.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

// Parses without exceptions: text that is not JSON becomes null, from which text_or and id_or_zero
// return their fallbacks. An odd body after a successful upload therefore does not turn it into a
// failure.
json parse_or_null(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_discarded() ? json() : parsed;
}

// A member that is absent, null or not a string gives the fallback, as does a value that is not an
// object.
std::string text_or(const json& j, const char* key, std::string fallback) {
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string()) return it->get<std::string>();
    }
    return fallback;
}

// Reads "id" without wrapping. The JSON library keeps non-negative integers as unsigned, so they
// need a range test: 9223372036854775807 is returned, one more gives 0. Fractions and strings give
// 0 too.
std::int64_t id_or_zero(const json& j) {
    if (!j.is_object()) return 0;
    auto it = j.find("id");
    if (it == j.end()) return 0;
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        return v <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(v) : 0;
    }
    return it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::int64_t now_nanos() {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return ns < 0 ? 0 : static_cast<std::int64_t>(ns);
}

// Used by the two GitLab requests. It sets the method and both time limits itself, overwriting
// what the caller put there, and names the step in a transport error; the status is left to
// expect_2xx.
http::Response send(std::string_view op, const http::Client& client, http::Request request, const UploadLimits& limits) {
    request.method = "POST";
    request.timeout = limits.total;
    request.stall_timeout = limits.stall;
    try {
        return client.send(request);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("{}: {}", op, e.text()));
    }
}

// The body goes into the error text so that the forge's own explanation reaches the user; bytes
// that are not valid UTF-8 are replaced first, as the body can be anything.
void expect_2xx(std::string_view what, const http::Response& response) {
    if (response.status >= 200 && response.status <= 299) return;
    throw AppError::other(fmt::format("{} returned {}: {}", what, http::status_text(response.status),
                                      utf8::lossy(response.body)));
}

// Where a GitHub target takes uploads, and the account whose host check every upload passes:
// GitHub's own upload host beside its public API, or "/api/uploads" on an enterprise server's
// own host beside its "/api/v3". Taken from the API base the target's other requests use, never
// from the remote's host: a remote on another port (ssh://git@github.com:2222/o/r) must not
// carry the github.com token to that port.
struct UploadRoot {
    // Without a trailing slash; the "/repos/..." path is appended directly.
    std::string url;
    // Only provider and host are filled in, the host with its port when the API address has one.
    forge::ForgeAccount account;
};

// Maps an API base to its upload root, and throws for a base that fits neither known form. For an
// enterprise host "git" with port 8443 and path "/api/v3/", the trailing slash is dropped, the
// account host is "git:8443" and the root is that host with "/api/uploads".
UploadRoot github_upload_root(const std::string& api_base) {
    auto base = url::request_target(api_base, url::Reach::https);
    if (!base)
        throw AppError::invalid(fmt::format("GitHub upload cannot use the API address {}", api_base));
    UploadRoot root;
    root.account.provider = forge::ForgeKind::github;
    std::string path = base->path;
    while (path.ends_with('/')) path.pop_back();
    // The public API matches only with no port and no path, so the same host with a port is not
    // sent to the public upload host by this branch.
    if (*base->host == forge::kGithubApiHost && !base->port && path.empty()) {
        root.url = fmt::format("https://{}", forge::kGithubUploadHost);
        root.account.host = std::string(forge::kGithubPublicHost);
    } else if (path == "/api/v3") {
        // The port has to be part of the account's host, since the upload address below is built
        // from it and the client compares the two.
        root.account.host = *base->host + (base->port ? fmt::format(":{}", *base->port) : std::string());
        root.url = fmt::format("https://{}/api/uploads", root.account.host);
    } else {
        throw AppError::invalid(fmt::format("GitHub upload cannot use the API address {}", api_base));
    }
    return root;
}

// Sends the file's bytes as the entire body, so the name travels in the query and the type in the
// header. The checks on the release id, project path and API address all come before any request.
UploadedAsset upload_to_github(const ReleaseAssetFile& file, const std::string& path, const std::string& type,
                               std::int64_t release_id, const ResolvedRepoForge& target, const UploadLimits& limits) {
    // 0 is what a missing id turns into elsewhere, so it means that no release is known.
    if (release_id == 0) throw AppError::invalid("GitHub upload needs a numeric release_id");
    const std::string project = forge_path_segments(target.remote.project_path);
    const UploadRoot root = github_upload_root(target.remote.base_url);
    http::Request request;
    request.method = "POST";
    // The file name is encoded as a query value; otherwise a "&" or "#" in it would cut the name
    // short.
    request.url = fmt::format("{}/repos/{}/releases/{}/assets?name={}", root.url, project, release_id,
                              url::encode_component(file.name));
    request.headers.push_back({"Content-Type", type});
    request.body_file = path;
    // Set here because this path does not go through the local send, which sets the limits for
    // GitLab.
    request.timeout = limits.total;
    request.stall_timeout = limits.stall;
    // The account client sends the token only to the account's host (its API and upload hosts
    // for github.com) and refuses any other address before anything is sent.
    http::Response response = forge::multiforge_http_client().send(
        "github upload", root.account, target.token, std::move(request), forge::TimeLimits::AsRequested);
    expect_2xx("github asset upload", response);

    json body = parse_or_null(response.body);
    // Filled by position, so the order must match the fields of UploadedAsset. Name, size and type
    // fall back on the local file's values, the two addresses on an empty text.
    UploadedAsset asset{id_or_zero(body), text_or(body, "name", file.name), file.size, text_or(body, "url", ""),
                        text_or(body, "browser_download_url", ""), text_or(body, "content_type", type)};
    // The forge's count replaces the local size only when it is an unsigned number; a negative,
    // fractional or missing size leaves the local one.
    if (body.is_object() && body.contains("size") && body["size"].is_number_unsigned())
        asset.size = body["size"].get<std::uint64_t>();
    return asset;
}

// Uploads first and links second, because the link needs the address from the upload's answer. If
// the link is refused the call throws, although the file is already stored in the project.
UploadedAsset upload_to_gitlab(const ReleaseAssetFile& file, const std::string& path, const std::string& type,
                               const std::string& tag, const ResolvedRepoForge& target, const UploadLimits& limits) {
    // Only the test uses the trimmed text; the tag itself goes into the path as given.
    if (utf8::trim_white_space(tag).empty()) throw AppError::invalid("GitLab upload needs the release tag");
    // Both path parts are encoded before the first request, so a name the encoder refuses fails
    // before anything has been uploaded.
    const std::string project = forge_path_single_segment(target.remote.project_path);
    const std::string tag_segment = forge_path_single_segment(tag);
    const std::string& base = target.remote.base_url;
    http::Client client(app_version());

    const std::string boundary = multipart_boundary(now_nanos());
    http::Request upload;
    upload.url = fmt::format("{}/api/v4/projects/{}/uploads", base, project);
    upload.headers = gitlab_headers(target.token);
    upload.headers.push_back({"Content-Type", fmt::format("multipart/form-data; boundary={}", boundary)});
    // The multipart body is sent in three pieces: this opening part, the file's content, then the
    // closing suffix. Each delimiter is the boundary with two more dashes in front, so "----qvx-5"
    // in the header appears as "------qvx-5" in the body. The blank line ends the part's headers.
    upload.body = fmt::format("--{}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{}\"\r\n"
                              "Content-Type: {}\r\n\r\n",
                              boundary, multipart_file_name(file.name), type);
    upload.body_file = path;
    // The leading line break belongs to the delimiter and not to the file, so the stored content
    // gains no bytes. The two dashes at the end mark the last part.
    upload.body_suffix = fmt::format("\r\n--{}--\r\n", boundary);
    auto uploaded = send("gitlab upload", client, std::move(upload), limits);
    expect_2xx("gitlab upload", uploaded);

    std::string relative = text_or(parse_or_null(uploaded.body), "url", "");
    std::string absolute = relative.starts_with("http") ? relative : base + relative;

    http::Request link;
    link.url = fmt::format("{}/api/v4/projects/{}/releases/{}/assets/links", base, project, tag_segment);
    link.headers = gitlab_headers(target.token);
    link.headers.push_back({"Content-Type", "application/json"});
    // dump throws on invalid UTF-8, and that exception is not an AppError; the name has already
    // passed the UTF-8 check in read_release_asset_file.
    link.body = json{{"name", file.name}, {"url", absolute}, {"link_type", "other"}}.dump();
    auto linked = send("gitlab link asset", client, std::move(link), limits);
    expect_2xx("gitlab attach asset", linked);

    json body = parse_or_null(linked.body);
    // Size and type are always the local values here; the name and addresses come from the link's
    // answer when it has them.
    return {id_or_zero(body),         text_or(body, "name", file.name), file.size, text_or(body, "url", absolute),
            text_or(body, "direct_asset_url", absolute), type};
}

}  // namespace

// Checks the file before any request is made, and returns the name and size the uploads report.
// The file's content is not read here; the requests get the path.
ReleaseAssetFile read_release_asset_file(const std::string& path) {
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file is accepted, while a directory, a
    // device or a dangling link is refused.
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) throw AppError::invalid(fmt::format("file does not exist: {}", path));
    std::filesystem::path p(path);
    std::string name = p.filename().string();
    // The name ends up in a query, a multipart header and JSON, so it has to be a real name and
    // valid UTF-8.
    if (name.empty() || name == "." || name == ".." || !utf8::is_valid(name))
        throw AppError::invalid("could not derive file name");
    // Opened as every reader opens a named file: a FIFO put there since the check is not waited on.
    auto fd = files::open_regular_file(path);
    // Opening the file here brings out a permission problem as an I/O error before anything is
    // sent.
    if (!fd) throw AppError::io_errno(fd.error());
    auto size = std::filesystem::file_size(p, ec);
    if (ec) throw AppError::io(ec.message());
    return {std::move(name), static_cast<std::uint64_t>(size)};
}

std::string release_asset_content_type(std::string_view file_name) {
    // Full lower-casing gives the same suffix matches as ASCII lower-casing: no non-ASCII
    // character lower-cases into one of the letters below.
    const std::string lower = utf8::to_lower(file_name);
    struct Rule {
        std::initializer_list<std::string_view> suffixes;
        const char* type;
    };
    static const Rule rules[] = {
        {{".zip"}, "application/zip"},
        {{".tar.gz", ".tgz"}, "application/gzip"},
        {{".tar"}, "application/x-tar"},
        {{".dmg"}, "application/x-apple-diskimage"},
        {{".exe", ".msi"}, "application/x-msdownload"},
        {{".deb"}, "application/vnd.debian.binary-package"},
        {{".rpm"}, "application/x-rpm"},
        {{".pdf"}, "application/pdf"},
        {{".json"}, "application/json"},
        {{".txt", ".md"}, "text/plain; charset=utf-8"},
        {{".sig", ".asc"}, "application/pgp-signature"},
    };
    // The first matching suffix wins. "App.TAR.GZ" is compared as "app.tar.gz" and gives
    // application/gzip; it does not end in ".tar", so the order of those two rules does not
    // matter. A plain ".gz" matches none.
    for (const Rule& rule : rules)
        for (auto suffix : rule.suffixes)
            if (std::string_view(lower).ends_with(suffix)) return rule.type;
    // The general type for arbitrary bytes, also used for names without a suffix.
    return "application/octet-stream";
}

// Depends on its argument alone, so a given time always gives the same text: 5 gives "----qvx-5".
std::string multipart_boundary(std::int64_t unix_nanos) { return fmt::format("----qvx-{}", unix_nanos); }

// Escapes the characters that would end the quoted filename or its header line: a"b.txt becomes
// a%22b.txt. Everything else, "%" included, passes through unchanged.
std::string multipart_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

UploadedAsset upload_release_asset(const std::string& tag, const std::string& file_path, std::int64_t release_id,
                                   const ResolvedRepoForge& target, const UploadLimits& limits) {
    // Comes before the forge is chosen, so a bad path gives the same error for either one, even
    // when the release id or tag is unusable too.
    ReleaseAssetFile file = read_release_asset_file(file_path);
    const std::string type = release_asset_content_type(file.name);
    // GitHub finds the release by release_id and ignores the tag; GitLab does the reverse.
    if (target.remote.kind == RemoteForgeKind::git_hub)
        return upload_to_github(file, file_path, type, release_id, target, limits);
    if (target.remote.kind == RemoteForgeKind::git_lab)
        return upload_to_gitlab(file, file_path, type, tag, target, limits);
    throw AppError::invalid("unknown forge");
}

}  // namespace qm::forge

// Release asset upload against a fake GitHub upload host and a fake GitLab on 127.0.0.1: the
// bytes that go out (raw file, multipart), where they go, what the answers become, and which
// check fails first. Also the streamed body and stall limit of the HTTP client it relies on.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/platform/app_version.hpp"
#include "core/platform/http_client.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/release_upload.hpp"

namespace qm::forge {
namespace {

using test::error_of;
using test::FakeForge;

// The temporary stream closes at the end of its statement, so the bytes are on disk before the
// path is returned. Binary mode and the length-aware string output keep NULs and line endings as
// given, and an empty string still creates the file.
std::string write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Fills the nested remote record by position, so the order is host, API base, project, an empty
// fourth field, then the kind. The token sits beside that record, not inside it.
ResolvedRepoForge target(RemoteForgeKind kind, std::string host, std::string base, std::string project,
                         std::string token) {
    return {{std::move(host), std::move(base), std::move(project), "", kind}, std::move(token)};
}

// The neighbouring rows mark the edges of suffix matching: ".md" alone counts as a suffix but "md"
// without a dot does not, "archive.gz" gets the fallback although ".tar.gz" has a type, and
// "s.zip.sig" is judged by its last suffix.
TEST(ReleaseAssetContentType, SuffixesIgnoreCaseAndFirstRuleWins) {
    for (auto [name, type] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Release.TAR.GZ", "application/gzip"},
             {"a.tgz", "application/gzip"},
             {"a.tar", "application/x-tar"},
             {"archive.gz", "application/octet-stream"},
             {"notes.MD", "text/plain; charset=utf-8"},
             {".md", "text/plain; charset=utf-8"},
             {"md", "application/octet-stream"},
             {"data.json", "application/json"},
             {"x.ZIP", "application/zip"},
             {"setup.msi", "application/x-msdownload"},
             {"p.deb", "application/vnd.debian.binary-package"},
             {"p.rpm", "application/x-rpm"},
             {"i.dmg", "application/x-apple-diskimage"},
             {"d.pdf", "application/pdf"},
             {"s.asc", "application/pgp-signature"},
             {"s.zip.sig", "application/pgp-signature"},
             {"", "application/octet-stream"},
         })
        EXPECT_EQ(release_asset_content_type(name), type) << name;
}

// A double quote would end the quoted filename and a CR LF would start a new header line, so these
// become %22, %0D and %0A. Spaces, colons and hyphens pass unchanged. The boundary is the fixed
// prefix followed by the number passed in, which makes it predictable here.
TEST(MultipartFileName, QuotesAndLineBreaksCannotEscapeTheHeader) {
    EXPECT_EQ(multipart_file_name("a\"b\r\nContent-Type: x.zip"), "a%22b%0D%0AContent-Type: x.zip");
    EXPECT_EQ(multipart_file_name("plain name.zip"), "plain name.zip");
    EXPECT_EQ(multipart_boundary(1700000000123456789), "----qvx-1700000000123456789");
}

// GoogleTest builds a new fixture object for each test, so canned answers, recorded requests and
// the temporary directory never carry over from one test to the next.
class ReleaseUpload : public ::testing::Test {
protected:
    FakeForge& uploads() { return forges_.github_uploads(); }
    FakeForge& gl() { return forges_.gitlab(); }
    // Adds up three hosts only: GitHub uploads, GitLab and the GitHub API. Tests that care about
    // the enterprise, web or elsewhere hosts have to check those separately.
    std::size_t requests_seen() {
        return uploads().requests().size() + gl().requests().size() + forges_.github().requests().size();
    }

    test::FakeForges forges_;
    test::TempDir dir_{"qm-upload"};
    const ResolvedRepoForge github_ =
        target(RemoteForgeKind::git_hub, "github.com", "https://api.github.com", "octo/app", "ghp-secret");
    const ResolvedRepoForge gitlab_ =
        target(RemoteForgeKind::git_lab, "gitlab.test", "https://gitlab.test", "group/app", "glpat-secret");
};

TEST_F(ReleaseUpload, GithubSendsTheRawFileToTheUploadHost) {
    // The explicit length stops the string from ending at the NUL after "PK". The literal spells
    // out 13 characters, and 14 also takes in its terminating NUL, so the body must survive a NUL
    // in the middle and one at the end.
    const std::string bytes("PK\0\x01 binary\r\n", 14);
    auto path = write_file(dir_.path() / "my file+v1.zip", bytes);
    // The name travels in the query string, where a bare plus can be read as a space. The space
    // therefore goes out as %20 and the plus as %2B.
    uploads().on("POST", "/repos/octo/app/releases/77/assets?name=my%20file%2Bv1.zip",
                 {201, R"({"id":9,"name":"my.file.zip","size":14,"url":"u","browser_download_url":"b","content_type":"x/y"})"});

    auto asset = upload_release_asset("", path, 77, github_);
    // The answer's values win over the local ones: the name comes back as "my.file.zip" rather
    // than "my file+v1.zip", and the type as "x/y" although the request itself carried
    // "application/zip".
    EXPECT_EQ(records::to_json(asset),
              R"({"id":9,"name":"my.file.zip","size":14,"url":"u","browser_download_url":"b","content_type":"x/y"})");
    auto seen = uploads().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].host, "uploads.github.com");
    EXPECT_EQ(seen[0].body, bytes);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/zip");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer ghp-secret");
    EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(seen[0].header("X-GitHub-Api-Version"), "2022-11-28");
    EXPECT_EQ(seen[0].header("User-Agent"), "quillmoor/" + std::string(app_version()));
    EXPECT_TRUE(forges_.github().requests().empty());
}

// An empty 201 answer still counts as success. The name, size and content type are then taken from
// the local file, while the id stays 0 and both URLs stay empty because only the server could
// supply them.
TEST_F(ReleaseUpload, GithubAnswerWithoutJsonFallsBackToTheFile) {
    auto path = write_file(dir_.path() / "empty.txt", "");
    uploads().on("POST", "/repos/octo/app/releases/5/assets?name=empty.txt", {201, ""});
    auto asset = upload_release_asset("", path, 5, github_);
    EXPECT_EQ(records::to_json(asset),
              R"({"id":0,"name":"empty.txt","size":0,"url":"","browser_download_url":"","content_type":"text/plain; charset=utf-8"})");
    EXPECT_EQ(uploads().requests().at(0).body, "");
}

// The upload host comes from the API base the target's other requests use, and the upload passes
// the account client's host check: the token never follows the remote's own host or port.
TEST_F(ReleaseUpload, UploadsGoWhereTheApiBaseSaysAndNowhereElse) {
    auto path = write_file(dir_.path() / "a.bin", "x");
    // An origin on another port of github.com (ssh://git@github.com:2222/o/r) still uploads to
    // GitHub's upload host.
    auto ported = target(RemoteForgeKind::git_hub, "github.com:2222", "https://api.github.com", "o/r", "ghp-secret");
    // The path uses the project "o/r", and the port 2222 from the remote's host plays no part in
    // it. An answer of "{}" is enough for the upload to succeed.
    uploads().on("POST", "/repos/o/r/releases/4/assets?name=a.bin", {201, "{}"});
    upload_release_asset("", path, 4, ported);
    EXPECT_EQ(uploads().requests().size(), 1u);
    EXPECT_TRUE(forges_.github_web().requests().empty());

    // Addresses the host check refuses, and API bases no upload host belongs to: nothing is sent.
    struct Case {
        const char* base;
        const char* error;
    };
    // Each base breaks a different rule. In the first, everything before the @ is user info, so
    // the real host is elsewhere.test; the second is not https; the third has a path other than
    // /api/v3; the fourth adds a port to api.github.com. All four are refused with the same
    // message, which repeats the address.
    for (const Case& c : std::initializer_list<Case>{
             {"https://ghe.test@elsewhere.test/api/v3",
              "invalid argument: GitHub upload cannot use the API address https://ghe.test@elsewhere.test/api/v3"},
             {"http://ghe.test/api/v3", "invalid argument: GitHub upload cannot use the API address http://ghe.test/api/v3"},
             {"https://ghe.test/other", "invalid argument: GitHub upload cannot use the API address https://ghe.test/other"},
             {"https://api.github.com:2222", "invalid argument: GitHub upload cannot use the API address https://api.github.com:2222"},
         }) {
        // Adds the base address to any failure reported in this pass of the loop, since all four
        // cases share the same assertion.
        SCOPED_TRACE(c.base);
        auto odd = target(RemoteForgeKind::git_hub, "ghe.test", c.base, "o/r", "ghe-secret");
        EXPECT_EQ(error_of([&] { upload_release_asset("", path, 4, odd); }), c.error);
    }
    // The one request counted is the ported upload above, so the four refused cases added none.
    // The two hosts checked next are not part of this sum.
    EXPECT_EQ(requests_seen(), 1u);
    EXPECT_TRUE(forges_.elsewhere().requests().empty());
    EXPECT_TRUE(forges_.github_enterprise().requests().empty());
}

TEST_F(ReleaseUpload, EnterpriseGithubKeepsItsTokenOnItsOwnHost) {
    auto ghe = target(RemoteForgeKind::git_hub, "ghe.test", "https://ghe.test/api/v3", "octo/app", "ghe-secret");
    auto path = write_file(dir_.path() / "a.bin", "x");
    // For an enterprise instance, the upload address is derived by replacing /api/v3 with
    // /api/uploads on the same host, so the token stays with the instance that issued it.
    forges_.github_enterprise().on("POST", "/api/uploads/repos/octo/app/releases/3/assets?name=a.bin", {201, "{}"});
    upload_release_asset("", path, 3, ghe);
    EXPECT_EQ(forges_.github_enterprise().requests().size(), 1u);
    EXPECT_TRUE(uploads().requests().empty());
}

// A GitLab upload takes two requests: the file goes to the project's uploads, then a link to it is
// attached to the release. The second needs the URL from the first answer, so the order is fixed.
TEST_F(ReleaseUpload, GitlabMultipartBytesAndTheLinkOnASlashedTag) {
    // The content holds a line break followed by dashes, which resembles a multipart delimiter,
    // and a NUL. All 27 characters are spelled out, so no terminator is included.
    const std::string bytes("line1\r\n--not-a-boundary\0end", 27);
    auto path = write_file(dir_.path() / "tool \"v2\".tar.gz", bytes);
    // The slashes in "group/app" and "v1/x" are sent as %2F so that each stays a single path
    // segment. The returned URL is relative and has to be joined to the instance's base.
    gl().on("POST", "/api/v4/projects/group%2Fapp/uploads", {201, R"({"url":"/uploads/abc/tool.tar.gz"})"});
    gl().on("POST", "/api/v4/projects/group%2Fapp/releases/v1%2Fx/assets/links", {201, R"({"id":31,"url":"L"})"});

    auto asset = upload_release_asset("v1/x", path, 0, gitlab_);
    // The link answer holds only an id and a url. Name, size and content type therefore come from
    // the local file, and the download URL falls back to the absolute address of the upload.
    EXPECT_EQ(records::to_json(asset),
              R"({"id":31,"name":"tool \"v2\".tar.gz","size":27,"url":"L",)"
              R"("browser_download_url":"https://gitlab.test/uploads/abc/tool.tar.gz","content_type":"application/gzip"})");

    auto seen = gl().requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("PRIVATE-TOKEN"), "glpat-secret");

    // Comparing parsed JSON makes the check independent of key order and of how the quotes in the
    // name are escaped.
    EXPECT_EQ(nlohmann::json::parse(seen[1].body),
              (nlohmann::json{{"name", "tool \"v2\".tar.gz"}, {"url", "https://gitlab.test/uploads/abc/tool.tar.gz"},
                              {"link_type", "other"}}));
    EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[1].header("PRIVATE-TOKEN"), "glpat-secret");
}

TEST_F(ReleaseUpload, GitlabAbsoluteUploadUrlIsKeptAndEmptyFileMakesAnEmptyPart) {
    auto path = write_file(dir_.path() / "e.bin", "");
    // This URL already has a scheme and host, so it must not be prefixed with the GitLab base. The
    // link answer below has no "url", so the asset's url falls back to this one, while
    // "direct_asset_url" supplies the download URL.
    gl().on("POST", "/api/v4/projects/group%2Fapp/uploads", {201, R"({"url":"https://cdn.test/u/e.bin"})"});
    gl().on("POST", "/api/v4/projects/group%2Fapp/releases/v1.0/assets/links",
            {201, R"({"id":2,"name":"e.bin","direct_asset_url":"D"})"});
    auto asset = upload_release_asset("v1.0", path, 0, gitlab_);
    EXPECT_EQ(asset.url, "https://cdn.test/u/e.bin");
    EXPECT_EQ(asset.browser_download_url, "D");
    EXPECT_EQ(asset.size, 0u);
}

// A plain-HTTP server on 127.0.0.1 that keeps each request exactly as its bytes arrived (a
// library server would take a multipart body apart) and answers every one with `reply`.
class RawServer {
public:
    // The port is left at 0 so the kernel picks a free one, and getsockname reads it back for
    // origin(). The socket is already listening when the constructor returns, so a client can
    // connect even before the thread reaches accept.
    explicit RawServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last because serve() uses the listening socket and the reply at once.
        thread_ = std::thread([this] { serve(); });
    }
    // On Linux, shutting down the listening socket wakes a thread blocked in accept, which then
    // returns an error and ends serve(). Joining without that would wait forever, and skipping the
    // join would terminate the program when the thread object is destroyed.
    ~RawServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string origin() const { return fmt::format("http://127.0.0.1:{}", port_); }
    // Head (request line and headers) and body of each request so far.
    std::vector<std::pair<std::string, std::string>> requests() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    // Handles one connection at a time and one request per connection. A failed accept is the
    // signal to stop.
    void serve() {
        for (;;) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string data;
            char buf[65536];
            std::size_t head_end = std::string::npos;
            std::size_t length = 0;
            // TCP may split a request anywhere, so reads continue until the head, its four-byte
            // blank-line marker and the announced body are all in. With a 200-byte head and a
            // length of 5, that is 209 bytes.
            for (;;) {
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                data.append(buf, static_cast<std::size_t>(n));
                if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
                    // The search text is 16 characters long, hence the offset to the digits. A
                    // match beyond the head would be body text and is ignored, leaving the length
                    // at 0.
                    auto at = data.find("Content-Length: ");
                    if (at != std::string::npos && at < head_end) length = std::stoull(data.substr(at + 16));
                }
                if (head_end != std::string::npos && data.size() >= head_end + 4 + length) break;
            }
            {
                // The request is stored before the answer is written, so once a client has its
                // response, requests() is sure to include that request.
                std::lock_guard lock(mutex_);
                seen_.emplace_back(data.substr(0, head_end), data.substr(head_end + 4));
            }
            std::string answer = fmt::format("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                                             "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                                             reply_.size(), reply_);
            (void)::write(c, answer.data(), answer.size());
            ::close(c);
        }
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> seen_;
    std::thread thread_;
};

// The multipart body exactly as it goes out (GitLab's base is used as given, so a plain local
// server can stand in for the instance).
TEST(GitlabMultipart, BodyBytesAreExact) {
    test::NoProxy no_proxy;
    test::TempDir dir("qm-multipart");
    // The three bodies cover a delimiter lookalike with a NUL, 307,200 bytes, which exceed the
    // server's 64 KiB read buffer and so need several reads, and an empty file.
    for (const std::string& bytes : {std::string("line1\r\n--not-a-boundary\0end", 27), std::string(300 << 10, 'b'),
                                     std::string()}) {
        // A new server for each body keeps the count below at exactly two requests. Both get the
        // same reply, which has a url but no id.
        RawServer server(R"({"url":"/uploads/abc/f"})");
        auto forge = target(RemoteForgeKind::git_lab, "127.0.0.1", server.origin(), "group/app", "t");
        auto path = write_file(dir.path() / "tool \"v2\"\r\n.tar.gz", bytes);
        upload_release_asset("v1/x", path, 0, forge);
        auto seen = server.requests();
        ASSERT_EQ(seen.size(), 2u);
        const auto& [head, body] = seen[0];
        EXPECT_EQ(head.rfind("POST /api/v4/projects/group%2Fapp/uploads HTTP/1.1\r\n", 0), 0u) << head;
        const std::string marker = "Content-Type: multipart/form-data; boundary=";
        auto at = head.find(marker);
        ASSERT_NE(at, std::string::npos) << head;
        // Takes the text from the end of the marker to the end of that header line. The boundary
        // differs between uploads, so the expected body has to be built from the one actually
        // sent.
        const std::string boundary = head.substr(at + marker.size(), head.find("\r\n", at) - at - marker.size());
        ASSERT_EQ(boundary.rfind("----qvx-", 0), 0u);
        // The prefix is 8 characters long, so a longer boundary proves that something follows it.
        EXPECT_GT(boundary.size(), 8u);
        // The CR LF before the closing delimiter belongs to the delimiter, not to the file, so it
        // is there for an empty file too. Comparing inside EXPECT_TRUE and printing only 300 bytes
        // keeps a failure from dumping the large body.
        EXPECT_TRUE(body == "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"tool %22v2%22%0D%0A.tar.gz\"\r\n"
                                "Content-Type: application/gzip\r\n\r\n" +
                                bytes + "\r\n--" + boundary + "--\r\n")
            << body.substr(0, 300);
        EXPECT_EQ(seen[1].first.rfind("POST /api/v4/projects/group%2Fapp/releases/v1%2Fx/assets/links HTTP/1.1\r\n", 0), 0u);
        // The link carries the file name with its real quotes and line break, because JSON has its
        // own escaping. The percent forms appear only in the multipart header.
        EXPECT_EQ(nlohmann::json::parse(seen[1].second),
                  (nlohmann::json{{"name", "tool \"v2\"\r\n.tar.gz"}, {"url", server.origin() + "/uploads/abc/f"},
                                  {"link_type", "other"}}));
    }
}

// Some rows break two rules at once to pin down which is reported: a missing file is named before
// a zero release id and before a blank tag. A folder gets the same message as a missing file.
TEST_F(ReleaseUpload, FailuresComeInCheckOrderAndStopBeforeSending) {
    auto file = write_file(dir_.path() / "a.zip", "z");
    const std::string missing = (dir_.path() / "nope.zip").string();
    const std::string folder = dir_.path().string();
    const ResolvedRepoForge unknown =
        target(RemoteForgeKind::unknown, "git.example.test", "https://git.example.test", "o/r", "t");
    struct Case {
        const char* what;
        std::string tag;
        std::string path;
        std::int64_t release_id;
        // Points at the fixture's forges or the local one above, all of which outlive the table.
        const ResolvedRepoForge* forge;
        std::string expected;
    };
    // The GitHub row has a tag but no release id, and the GitLab row has an id but no usable tag,
    // so neither value can stand in for the other. The blank tag mixes a space, a tab and the
    // ideographic space U+3000, which shows that trimming goes beyond ASCII.
    const std::vector<Case> cases{
        {"missing file before release id", "", missing, 0, &github_, "invalid argument: file does not exist: " + missing},
        {"folder", "v1", folder, 1, &gitlab_, "invalid argument: file does not exist: " + folder},
        {"github without release", "v1", file, 0, &github_, "invalid argument: GitHub upload needs a numeric release_id"},
        {"gitlab with blank tag", " \t\u3000", file, 9, &gitlab_, "invalid argument: GitLab upload needs the release tag"},
        {"missing file before blank tag", "", missing, 0, &gitlab_, "invalid argument: file does not exist: " + missing},
        {"neither forge", "v1", file, 1, &unknown, "invalid argument: unknown forge"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { upload_release_asset(c.tag, c.path, c.release_id, *c.forge); }), c.expected) << c.what;
    }
    EXPECT_EQ(requests_seen(), 0u);
}

TEST_F(ReleaseUpload, RefusedAndUnansweredRequestsNameTheirStep) {
    auto file = write_file(dir_.path() / "a.zip", "z");
    // A refused request is reported as the step, the status with its reason phrase, and then the
    // server's body, so GitHub's own explanation reaches the user.
    uploads().on("POST", "/repos/octo/app/releases/1/assets?name=a.zip", {422, R"({"message":"already_exists"})"});
    EXPECT_EQ(error_of([&] { upload_release_asset("", file, 1, github_); }),
              R"(github asset upload returned 422 Unprocessable Entity: {"message":"already_exists"})");

    gl().on("POST", "/api/v4/projects/group%2Fapp/uploads", {413, "too big"});
    EXPECT_EQ(error_of([&] { upload_release_asset("v1", file, 0, gitlab_); }),
              "gitlab upload returned 413 Payload Too Large: too big");

    // This answer takes over from the 413 on the same path, so the upload now succeeds and the
    // failure moves to the link step. No answer is set for tag v9, which gives the 404; only the
    // start of the message is compared, leaving out the fake's body.
    gl().on("POST", "/api/v4/projects/group%2Fapp/uploads", {201, R"({"url":"/u/a.zip"})"});
    EXPECT_EQ(error_of([&] { upload_release_asset("v9", file, 0, gitlab_); }).rfind("gitlab attach asset returned 404 Not Found: ", 0), 0u);

    // These hosts give no HTTP answer, so the message has no status. Only the step's prefix is
    // compared, because the rest describes the connection failure.
    auto gone_gh = target(RemoteForgeKind::git_hub, "closed.test", "https://closed.test/api/v3", "o/r", "t");
    auto gone_gl = target(RemoteForgeKind::git_lab, "closed.test", "https://closed.test", "o/r", "t");
    EXPECT_EQ(error_of([&] { upload_release_asset("", file, 1, gone_gh); }).rfind("github upload failed: ", 0), 0u);
    EXPECT_EQ(error_of([&] { upload_release_asset("v1", file, 0, gone_gl); }).rfind("gitlab upload: ", 0), 0u);
}

// A plain-HTTP listener on 127.0.0.1 that accepts one connection and never reads from it, so a
// large enough body stops moving once the socket buffers are full.
class SilentListener {
public:
    // Nothing here calls accept: the kernel completes the handshake from the listen backlog, so
    // the client connects and starts sending. The small receive buffer is set before listening so
    // that the connection inherits it and fills up early.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The handler writes into the two strings by reference. They are declared before the server so
// that they outlive it.
TEST(StreamedBody, ABodyFileIsSentBetweenPrefixAndSuffix) {
    test::NoProxy no_proxy;
    test::TempDir dir("qm-stream");
    std::string got;
    std::string agent;
    test::LocalServer server([&](httplib::Server& s) {
        s.Post("/in", [&](const httplib::Request& req, httplib::Response& res) {
            got = req.body;
            agent = req.get_header_value("User-Agent");
            res.set_content("ok", "text/plain");
        });
    });
    std::string big(300 << 10, 'q');
    // A NUL inside the file would cut the body short wherever it was treated as a C string. The
    // full body is 5 + 307,200 + 5 = 307,210 bytes.
    big[12345] = '\0';
    http::Request r;
    r.method = "POST";
    r.url = fmt::format("http://127.0.0.1:{}/in", server.port());
    r.body = "head|";
    r.body_suffix = "|tail";
    r.body_file = write_file(dir.path() / "big", big);
    r.user_agent = "custom-agent";
    r.headers = {{"Content-Type", "application/octet-stream"}};
    auto response = http::Client().send(r);
    EXPECT_EQ(response.status, 200);
    // Prints only the received size on failure, not the whole body.
    EXPECT_TRUE(got == "head|" + big + "|tail") << got.size();
    EXPECT_EQ(agent, "custom-agent");

    // The same request with a file that does not exist must fail rather than go out with just the
    // prefix and suffix. The wording of the error is left open.
    r.body_file = dir.path() / "absent";
    EXPECT_NE(error_of([&] { http::Client().send(r); }), "no error");
}

// An upload that keeps moving is not cut short, however long it takes in all: the receiver below
// takes the body at a steady 8 MB/s, so 24 MiB last about three seconds, well over the stall
// limit of two, while the data never stops for that long (what the kernel buffers ahead of the
// receiver, a few MiB, drains in well under it).
TEST(StreamedBody, AnUploadThatKeepsMovingOutlivesItsStallLimit) {
    test::NoProxy no_proxy;
    test::TempDir dir("qm-slow");
    // 24 MiB is 25,165,824 bytes, which at 8,000,000 bytes per second takes about 3.1 seconds.
    const std::size_t size = 24u << 20;
    const double bytes_per_second = 8e6;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Set before listening so that the accepted connection inherits it. It limits how much the
    // kernel takes in ahead of the paced reads, which would otherwise hide the slow receiver from
    // the sender.
    int window = 64 << 10;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    // These fatal checks come before the thread starts. Returning early with a joinable thread
    // would terminate the whole test program.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // Written only by the receiver thread and read here only after the join, so it needs no lock.
    std::size_t body_bytes = 0;
    std::thread receiver([&] {
        int conn = ::accept(fd, nullptr, nullptr);
        if (conn < 0) return;
        // The head is read one byte at a time so that no body byte is swallowed with it. The count
        // below then starts exactly at the body.
        std::string head;
        char c = 0;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(conn, &c, 1, 0) == 1) head += c;
        // Each piece is read only once the steady rate allows it, so a late wake-up catches up.
        const auto start = std::chrono::steady_clock::now();
        std::vector<char> buf(64 << 10);
        while (body_bytes < size) {
            // The wait is measured from the start, not from the previous read: after 65,536 bytes
            // the next read is due at about 8.2 ms, and after 8,000,000 bytes at one second.
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(
                                                      static_cast<double>(body_bytes) / bytes_per_second * 1e6)));
            ssize_t n = ::recv(conn, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            body_bytes += static_cast<std::size_t>(n);
        }
        // Sent once the read loop has ended, so on a full upload the client gets its answer only
        // after the last byte was taken.
        const std::string answer = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        (void)::send(conn, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(conn);
    });
    http::Request r;
    r.method = "POST";
    r.url = fmt::format("http://127.0.0.1:{}/in", ntohs(addr.sin_port));
    r.body_file = write_file(dir.path() / "big", std::string(size, 'x'));
    // Zero switches off the limit on the whole transfer, leaving the stall limit as the one under
    // test.
    r.timeout = std::chrono::milliseconds(0);
    r.stall_timeout = std::chrono::seconds(2);
    long status = 0;
    // Catching the error as text lets the test reach the join. An exception leaving this scope
    // would destroy a joinable thread and end the program.
    std::string error = error_of([&] { status = http::Client().send(r).status; });
    receiver.join();
    ::close(fd);
    EXPECT_EQ(error, "no error");
    EXPECT_EQ(status, 201);
    // Confirms that the success was not just an early answer: the receiver really took all 24 MiB.
    EXPECT_EQ(body_bytes, size);
}

TEST(StreamedBody, AStalledUploadEndsAfterTheStallLimitWithoutATotalLimit) {
    test::NoProxy no_proxy;
    test::TempDir dir("qm-stall");
    SilentListener listener;
    http::Request r;
    r.method = "POST";
    r.url = fmt::format("http://127.0.0.1:{}/in", listener.port());
    // 32 MiB is meant to be far more than the socket buffers on both sides can hold, so the
    // transfer must come to a halt partway through the body.
    r.body_file = write_file(dir.path() / "big", std::string(32 << 20, 'x'));
    r.timeout = std::chrono::milliseconds(0);
    // With no limit on the whole transfer, this one second without progress is what has to end the
    // request. If it did not work, the test would hang instead of failing.
    r.stall_timeout = std::chrono::seconds(1);
    EXPECT_NE(error_of([&] { http::Client().send(r); }), "no error");
}

}  // namespace
}  // namespace qm::forge

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <set>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "local_server.hpp"
#include "features/updater/updater.hpp"
#include "temp_env.hpp"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::error_of;
using test::LocalServer;
using test::NoProxy;

constexpr std::string_view kTemplate = "/api/updater/latest/{{target}}-{{arch}}?bundle_type={{bundle_type}}";

Platform platform(std::string bundle_type, std::string version = "3.0.3") {
    return Platform{"linux", "x86_64", std::move(bundle_type), *SemVer::parse(version)};
}

std::string b64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string b64_decode(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t len = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len,
                      nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(len);
    return out;
}

// A minisign key pair made for the test, and signatures in the .sig text form, Base64-encoded.
struct TestKey {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    std::string key_id = std::string(8, '\0');

    TestKey() {
        if (sodium_init() < 0) throw std::runtime_error("sodium");
        crypto_sign_keypair(pk, sk);
        randombytes_buf(key_id.data(), key_id.size());
    }

    std::string public_key() const {
        std::string line = b64("Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk));
        return b64("untrusted comment: minisign public key test\n" + line + "\n");
    }

    std::string raw_sign(std::string_view message) const {
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
        return sig;
    }

    struct Options {
        std::string algorithm = "ED";
        std::optional<std::string> key_id;
        std::string trusted_comment = "timestamp:1700000000\tfile:quillmoor.AppImage";
        std::optional<std::string> shown_trusted_comment;  // what the text claims after signing
    };

    std::string sign(std::string_view content, const Options& o) const {
        std::string message(content);
        if (o.algorithm == "ED") {
            message.assign(crypto_generichash_BYTES_MAX, '\0');
            crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(),
                               reinterpret_cast<const unsigned char*>(content.data()), content.size(), nullptr, 0);
        }
        const std::string sig = raw_sign(message);
        const std::string global = raw_sign(sig + o.trusted_comment);
        const std::string text = "untrusted comment: signature from minisign secret key\n" +
                                 b64(o.algorithm + o.key_id.value_or(key_id) + sig) + "\ntrusted comment: " +
                                 o.shown_trusted_comment.value_or(o.trusted_comment) + "\n" + b64(global) + "\n";
        return b64(text);
    }
    std::string sign(std::string_view content) const { return sign(content, Options{}); }
};

TEST(UpdaterEndpoint, ExpandsEveryPlaceholderPlainOrEncoded) {
    struct Case {
        std::string tmpl, bundle, expected;
    } cases[] = {
        {std::string(kTemplate), "deb", "/api/updater/latest/linux-x86_64?bundle_type=deb"},
        {std::string(kTemplate), "unknown", "/api/updater/latest/linux-x86_64?bundle_type=unknown"},
        {"https://u.test/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d?b=%7B%7Bbundle_type%7D%7D&v={{current_version}}", "appimage",
         "https://u.test/linux/x86_64?b=appimage&v=3.0.3"},
        {"/{{unknown}}/{{arch}/{{ARCH}}", "rpm", "/{{unknown}}/{{arch}/{{ARCH}}"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_endpoint(c.tmpl, platform(c.bundle)), c.expected) << c.tmpl;
    // Values are percent-encoded so that build metadata cannot change the query's meaning.
    EXPECT_EQ(expand_endpoint("v={{current_version}}", platform("deb", "3.1.0-rc.1+build.5")), "v=3.1.0-rc.1%2Bbuild.5");
}

TEST(UpdaterCheck, AsksForThisPlatformAndTakesNoContentAsNoUpdate) {
    NoProxy np;
    std::mutex m;
    std::vector<std::string> targets;
    std::string agent;
    LocalServer srv([&](httplib::Server& s) {
        s.Get(R"(/api/updater/latest/.*)", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            targets.push_back(req.target);
            agent = req.get_header_value("User-Agent");
            res.status = 204;
        });
    });
    http::Client client;
    for (std::string bundle : {"deb", "unknown"})
        EXPECT_EQ(check_for_update(client, {srv.origin() + std::string(kTemplate)}, platform(bundle)), std::nullopt);
    std::lock_guard lock(m);
    EXPECT_EQ(targets, (std::vector<std::string>{"/api/updater/latest/linux-x86_64?bundle_type=deb",
                                                 "/api/updater/latest/linux-x86_64?bundle_type=unknown"}));
    EXPECT_TRUE(agent.starts_with("quillmoor/")) << agent;
}

TEST(UpdaterCheck, OffersOnlyNewerVersions) {
    NoProxy np;
    std::string offered;
    LocalServer srv([&](httplib::Server& s) {
        s.Get(R"(/api/updater/latest/.*)", [&](const httplib::Request&, httplib::Response& res) {
            Json doc = {{"version", offered},
                        {"notes", "Faster fetches."},
                        {"pub_date", "2025-01-02T03:04:05Z"},
                        {"platforms", {{"linux-x86_64", {{"url", "https://dl.test/q.AppImage"}, {"signature", "c2ln"}}}}}};
            res.set_content(doc.dump(), "application/json");
        });
    });
    Settings settings;
    settings.endpoints = {srv.origin() + std::string(kTemplate)};
    settings.platform = platform("appimage");
    Updater up(settings, http::Client());
    struct Case {
        std::string version;
        bool newer;
    } cases[] = {{"3.0.4", true},          {"3.1.0", true},  {"4.0.0-rc.1", true}, {"3.0.3", false},
                 {"3.0.3+other", false},   {"3.0.2", false}, {"2.9.9", false},     {"3.0.3-beta.1", false}};
    std::set<std::uint64_t> ids;
    for (const auto& c : cases) {
        offered = c.version;
        Json result = up.check();
        if (!c.newer) {
            EXPECT_TRUE(result.is_null()) << c.version << ": " << result.dump();
            continue;
        }
        ASSERT_TRUE(result.is_object()) << c.version;
        EXPECT_EQ(result["version"], c.version);
        EXPECT_EQ(result["currentVersion"], "3.0.3");
        EXPECT_EQ(result["date"], "2025-01-02T03:04:05Z");
        EXPECT_EQ(result["body"], "Faster fetches.");
        EXPECT_EQ(result["rawJson"]["platforms"]["linux-x86_64"]["url"], "https://dl.test/q.AppImage");
        ASSERT_TRUE(result["id"].is_number_unsigned());
        EXPECT_TRUE(ids.insert(result["id"].get<std::uint64_t>()).second) << "ids are not reused";
    }
}

TEST(UpdaterCheck, ComparesVersionsBySemVerPrecedence) {
    // Each is older than the next.
    const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.1",      "1.2.0",
                             "1.10.0",       "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = *SemVer::parse(ordered[i]), b = *SemVer::parse(ordered[i + 1]);
        EXPECT_LT(compare_versions(a, b), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(compare_versions(b, a), 0) << ordered[i + 1] << " > " << ordered[i];
    }
    EXPECT_EQ(compare_versions(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b")), 0);
}

TEST(UpdaterCheck, ExplainsAnswersItCannotUse) {
    NoProxy np;
    int status = 200;
    std::string body;
    LocalServer srv([&](httplib::Server& s) {
        s.Get(R"(/api/updater/latest/.*)", [&](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
    });
    const std::string entry = R"({"url":"https://dl.test/a","signature":"c2ln"})";
    struct Case {
        int status;
        std::string body, error;
    } cases[] = {
        {500, "{}", "The update service answered with status 500"},
        {404, "", "The update service answered with status 404"},
        {200, "<html>", "The update service sent an invalid answer: it is not JSON"},
        {200, "[1]", "The update service sent an invalid answer: it is not a JSON object"},
        {200, R"({"platforms":{"linux-x86_64":)" + entry + "}}",
         "The update service sent an invalid answer: the answer has no \"version\" text"},
        {200, R"({"version":"3.x","url":"https://dl.test/a","signature":"c2ln"})",
         "The update service sent an invalid answer: \"3.x\" is not a version"},
        {200, R"({"version":"9.0.0","platforms":{"darwin-aarch64":)" + entry + "}}",
         "The update service offers no download for linux-x86_64"},
        {200, R"({"version":"9.0.0","platforms":[]})", "The update service sent an invalid answer: \"platforms\" is not an object"},
        {200, R"({"version":"9.0.0","platforms":{"linux-x86_64":{"url":"https://dl.test/a"}}})",
         "The update service sent an invalid answer: the entry for linux-x86_64 has no \"signature\" text"},
        {200, R"({"version":"9.0.0","signature":"c2ln"})",
         "The update service sent an invalid answer: the answer has no \"url\" text"},
        {200, R"({"version":"9.0.0","notes":7,"url":"https://dl.test/a","signature":"c2ln"})",
         "The update service sent an invalid answer: \"notes\" is not a text"},
        {200, R"({"version":"9.0.0","url":"http://dl.test/a","signature":"c2ln"})",
         "The update service sent a download address that is not https"},
    };
    http::Client client;
    const std::vector<std::string> endpoints = {srv.origin() + std::string(kTemplate)};
    for (const auto& c : cases) {
        status = c.status;
        body = c.body;
        EXPECT_EQ(error_of([&] { check_for_update(client, endpoints, platform("deb")); }), c.error) << c.body;
    }
    // The flat form is an answer too.
    status = 200;
    body = R"({"version":"9.0.0","url":"https://dl.test/a","signature":"c2ln"})";
    auto flat = check_for_update(client, endpoints, platform("deb"));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->url, "https://dl.test/a");
    EXPECT_EQ(flat->body, std::nullopt);

    EXPECT_EQ(error_of([&] { check_for_update(client, {"http://updates.example.test/latest"}, platform("deb")); }),
              "The update address is not an https address");
}

TEST(UpdaterSignature, AcceptsOnlyASignatureOfThisKeyOverThisFile) {
    test::TempDir dir;
    const fs::path file = dir.path() / "update.AppImage";
    const std::string content = "new program bytes \x01\x02\x03";
    test::write_file(file, content);
    const TestKey key, other;

    auto with_key_id = [&](std::string id) {
        TestKey::Options o;
        o.key_id = std::move(id);
        return o;
    };
    TestKey::Options legacy;
    legacy.algorithm = "Ed";
    TestKey::Options altered_comment;
    altered_comment.shown_trusted_comment = "timestamp:1700000000\tfile:something-else";

    struct Case {
        std::string what, signature, public_key, error;
    } cases[] = {
        {"prehashed", key.sign(content), key.public_key(), "no error"},
        {"legacy", key.sign(content, legacy), key.public_key(), "no error"},
        {"another key id", key.sign(content, with_key_id("ABCDEFGH")), key.public_key(),
         "The update was signed with a different key than this program trusts"},
        {"another key, same id", other.sign(content, with_key_id(key.key_id)), key.public_key(),
         "The update's signature does not match the downloaded file"},
        {"another file", key.sign(content + "!"), key.public_key(), "The update's signature does not match the downloaded file"},
        {"altered trusted comment", key.sign(content, altered_comment), key.public_key(), "The update's signature has been altered"},
        {"not base64", "***", key.public_key(), "The update signature is not valid"},
        {"no key", key.sign(content), "", "The update verification key is not valid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { verify_signature(file, c.signature, c.public_key); }), c.error) << c.what;

    // A signature whose global signature is broken in place (one bit) is refused too.
    std::string text = b64_decode(key.sign(content));
    const auto last_line = text.rfind('\n', text.size() - 2) + 1;
    std::string global = b64_decode(text.substr(last_line, text.size() - last_line - 1));
    global[0] = static_cast<char>(global[0] ^ 1);
    text = text.substr(0, last_line) + b64(global) + "\n";
    EXPECT_EQ(error_of([&] { verify_signature(file, b64(text), key.public_key()); }), "The update's signature has been altered");
}

struct Served {
    std::mutex m;
    std::string manifest, file;
    int file_requests = 0;
};

// An update service on 127.0.0.1: the manifest at the update path, the program at /file.
struct Service {
    Served served;
    LocalServer srv{[this](httplib::Server& s) {
        s.Get(R"(/api/updater/latest/.*)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(served.m);
            res.set_content(served.manifest, "application/json");
        });
        s.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(served.m);
            ++served.file_requests;
            res.set_content(served.file, "application/octet-stream");
        });
    }};

    void offer(const std::string& version, const std::string& file, const std::string& signature) {
        std::lock_guard lock(served.m);
        served.manifest = Json{{"version", version},
                               {"platforms", {{"linux-x86_64", {{"url", srv.url("/file")}, {"signature", signature}}}}}}
                              .dump();
        served.file = file;
    }
    int file_requests() {
        std::lock_guard lock(served.m);
        return served.file_requests;
    }
    Json config(const std::string& public_key) const {
        return {{"endpoints", Json::array({srv.origin() + std::string(kTemplate)})}, {"pubkey", public_key}};
    }
};

struct Installed {
    test::TempDir dir;
    fs::path appimage = dir.path() / "Quillmoor.AppImage";
    Installed() {
        test::write_file(appimage, "old program");
        fs::permissions(appimage, fs::perms(0751));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        return out;
    }
};

std::string big_program() {
    std::string s;
    for (int i = 0; i < 300000; ++i) s += static_cast<char>(i * 7 % 251);
    return s;
}

TEST(Updater, DownloadsVerifiesAndReplacesTheAppImage) {
    NoProxy np;
    Service service;
    Installed installed;
    const TestKey key;
    const std::string program = big_program();
    service.offer("3.1.0", program, key.sign(program));

    Updater up(settings_from_config(service.config(key.public_key()), platform("appimage"), installed.appimage),
               http::Client());
    Json found = up.check();
    ASSERT_TRUE(found.is_object());
    const auto id = found["id"].get<std::uint64_t>();

    std::uint64_t sum = 0;
    std::optional<std::uint64_t> total;
    std::set<std::uint64_t> seen_ids;
    up.download(id, [&](std::uint64_t rid, std::uint64_t chunk, std::optional<std::uint64_t> length) {
        seen_ids.insert(rid);
        sum += chunk;
        total = length;
    });
    EXPECT_EQ(sum, program.size());
    EXPECT_EQ(total, program.size());
    EXPECT_EQ(seen_ids, std::set<std::uint64_t>{id});
    EXPECT_EQ(test::read_file(installed.appimage), "old program") << "download alone installs nothing";

    up.install(id);
    EXPECT_EQ(test::read_file(installed.appimage), program);
    EXPECT_EQ(fs::status(installed.appimage).permissions(), fs::perms(0751));
    EXPECT_EQ(installed.names(), std::vector<std::string>{"Quillmoor.AppImage"}) << "no temporary sibling is left";
    EXPECT_EQ(error_of([&] { up.install(id); }), "This update is not known (any more); check for updates again");
}

TEST(Updater, DownloadAndInstallInOneStep) {
    NoProxy np;
    Service service;
    Installed installed;
    const TestKey key;
    service.offer("3.0.4", "fresh program", key.sign("fresh program"));
    Updater up(settings_from_config(service.config(key.public_key()), platform("appimage"), installed.appimage),
               http::Client());
    const auto id = up.check()["id"].get<std::uint64_t>();
    EXPECT_EQ(error_of([&] { up.install(id); }), "This update has not been downloaded yet");
    up.download_and_install(id, nullptr);
    EXPECT_EQ(test::read_file(installed.appimage), "fresh program");
}

TEST(Updater, RefusedSignatureKeepsNothing) {
    NoProxy np;
    const TestKey key, stranger;
    const std::string program = "genuine program";
    TestKey::Options altered;
    altered.shown_trusted_comment = "timestamp:1\tfile:other";
    struct Case {
        std::string what, served_file, signature, error;
    } cases[] = {
        {"tampered file", program + " with a payload", key.sign(program),
         "The update's signature does not match the downloaded file"},
        {"another key", program, stranger.sign(program), "The update was signed with a different key than this program trusts"},
        {"altered trusted comment", program, key.sign(program, altered), "The update's signature has been altered"},
    };
    test::TempDir tmp;
    np.env.set("TMPDIR", tmp.path().string());
    for (const auto& c : cases) {
        Service service;
        Installed installed;
        service.offer("3.2.0", c.served_file, c.signature);
        Updater up(settings_from_config(service.config(key.public_key()), platform("appimage"), installed.appimage),
                   http::Client());
        auto id = up.check()["id"].get<std::uint64_t>();
        EXPECT_EQ(error_of([&] { up.download(id, nullptr); }), c.error) << c.what;
        EXPECT_EQ(error_of([&] { up.install(id); }), "This update is not known (any more); check for updates again") << c.what;

        id = up.check()["id"].get<std::uint64_t>();
        EXPECT_EQ(error_of([&] { up.download_and_install(id, nullptr); }), c.error) << c.what;
        EXPECT_EQ(test::read_file(installed.appimage), "old program") << c.what;
        EXPECT_EQ(installed.names(), std::vector<std::string>{"Quillmoor.AppImage"}) << c.what;
    }
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
        EXPECT_FALSE(e.is_regular_file()) << "a refused download was kept: " << e.path();
}

TEST(Updater, LeavesPackageManagerInstallationsAlone) {
    NoProxy np;
    Service service;
    const TestKey key;
    service.offer("3.1.0", "program", key.sign("program"));
    for (std::string bundle : {"deb", "rpm", "unknown"}) {
        Updater up(settings_from_config(service.config(key.public_key()), platform(bundle), std::nullopt), http::Client());
        const auto id = up.check()["id"].get<std::uint64_t>();
        EXPECT_EQ(error_of([&] { up.download_and_install(id, nullptr); }), kPackageManagerRefusal) << bundle;
        EXPECT_EQ(error_of([&] { up.install(id); }), kPackageManagerRefusal) << bundle;
    }
    EXPECT_EQ(service.file_requests(), 0) << "nothing is fetched that could not be installed";

    // Nor does an AppImage variable make a package installation replaceable, or the reverse.
    test::TempDir dir;
    const fs::path payload = dir.path() / "payload";
    const fs::path target = dir.path() / "Quillmoor.AppImage";
    test::write_file(payload, "new");
    test::write_file(target, "old");
    EXPECT_EQ(error_of([&] { install_update("deb", target, payload); }), kPackageManagerRefusal);
    EXPECT_EQ(error_of([&] { install_update("appimage", std::nullopt, payload); }), kPackageManagerRefusal);
    EXPECT_EQ(test::read_file(target), "old");
}

TEST(Updater, ReplacesTheFileALinkPointsAt) {
    test::TempDir dir;
    const fs::path real = dir.path() / "Quillmoor-3.0.3.AppImage";
    const fs::path link = dir.path() / "Quillmoor.AppImage";
    const fs::path payload = dir.path() / "payload";
    test::write_file(real, "old");
    fs::permissions(real, fs::perms(0700));
    fs::create_symlink(real.filename(), link);
    test::write_file(payload, "new");
    install_update("appimage", link, payload);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::read_file(real), "new");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0700));

    EXPECT_EQ(error_of([&] { install_update("appimage", dir.path() / "absent.AppImage", payload); }),
              "The AppImage " + (dir.path() / "absent.AppImage").string() + " cannot be found");
}

}  // namespace
}  // namespace qm::updater

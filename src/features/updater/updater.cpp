/*
 * Finds a newer release, downloads it, verifies it and swaps it in for the installed AppImage. The
 * free functions do the stateless work: check_for_update fills in each endpoint, reads the answer
 * and compares versions, verify_signature tests a file against the configured key, and
 * install_update replaces the target by a rename. Updater ties them together by id: check stores
 * an entry, and download and install must first claim it. One mutex guards the entry map, the busy
 * flags and the work folder, and it is not held during network, verification or install work. A
 * download has to pass verification before its path is recorded for installing.
 */
#include "features/updater/updater.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/log.hpp"
#include "core/platform/url.hpp"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// All messages of the updater go to this one logger, fetched anew at each use.
spdlog::logger& lg() { return log::logger("quillmoor_lib::shell"); }

// The service answers a check with a small document; anything larger is not an answer.
constexpr std::uint64_t kMaxCheckAnswer = 1ull << 20;
// Set on each endpoint's request separately, so a check that has to try several endpoints can take
// a multiple of this.
constexpr auto kCheckTimeout = std::chrono::seconds(30);
// Progress is passed on in pieces of at least this size (and once more at the end).
constexpr std::uint64_t kProgressStep = 64 * 1024;

// Throws AppError, the type that check_for_update and do_download catch. Being noreturn, it may
// end a function that returns a value, as it does in check_for_update.
[[noreturn]] void fail(std::string text) { throw AppError::other(std::move(text)); }

// Compares ASCII letters without regard to case. The caller must keep pos at or below text.size(),
// because the subtraction is unsigned and would wrap around otherwise.
bool iequals_at(std::string_view text, std::size_t pos, std::string_view needle) {
    if (text.size() - pos < needle.size()) return false;
    for (std::size_t i = 0; i < needle.size(); ++i)
        if (utf8::ascii_lower(text[pos + i]) != utf8::ascii_lower(needle[i])) return false;
    return true;
}

// The update service is reached over HTTPS; plain HTTP only on this machine's loopback.
bool acceptable_address(std::string_view address) {
    auto u = url::request_target(address, url::Reach::https_or_loopback);
    return u && address.find("://") == u->scheme.size();
}

// Treats a missing key and an explicit JSON null alike. The pointer leads into `object`, so it is
// good only as long as that document lives unchanged.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// An empty text is refused just like a missing one or a value of another type; `where` only names
// the place in the message.
std::string required_text(const Json& object, const char* key, std::string_view where) {
    const Json* v = member(object, key);
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty())
        fail(fmt::format("The update service sent an invalid answer: {} has no \"{}\" text", where, key));
    return v->get<std::string>();
}

// Absent or null gives nullopt, but a value of the wrong type makes the whole answer invalid. An
// empty text is passed on as it is.
std::optional<std::string> optional_text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(fmt::format("The update service sent an invalid answer: \"{}\" is not a text", key));
    return v->get<std::string>();
}

// Dot-separated pre-release identifiers: numeric ones compare as numbers and rank below
// alphanumeric ones; a shorter list ranks below a longer one it begins.
int compare_prerelease(std::string_view a, std::string_view b) {
    // An empty identifier, as between two adjacent dots, counts as alphanumeric.
    auto is_numeric = [](std::string_view s) {
        if (s.empty()) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    while (true) {
        if (a.empty() && b.empty()) return 0;
        // One list has run out while all identifiers so far were equal, so the shorter one ranks
        // lower: "rc" comes before "rc.1".
        if (a.empty()) return -1;
        if (b.empty()) return 1;
        auto da = a.find('.'), db = b.find('.');
        std::string_view pa = a.substr(0, da), pb = b.substr(0, db);
        a = da == std::string_view::npos ? std::string_view{} : a.substr(da + 1);
        b = db == std::string_view::npos ? std::string_view{} : b.substr(db + 1);
        const bool na = is_numeric(pa), nb = is_numeric(pb);
        int c = 0;
        // Digit strings are compared by length first and then as text, so no number is too long
        // for an integer type. For "rc.2" and "rc.10" the second round compares "2" with "10", and
        // the shorter one is smaller. This relies on numbers without leading zeros.
        if (na && nb) c = pa.size() != pb.size() ? (pa.size() < pb.size() ? -1 : 1) : pa.compare(pb);
        else if (na != nb) c = na ? -1 : 1;
        else c = pa.compare(pb);
        // compare() promises only a sign, so the result is brought down to -1 or 1. Equal
        // identifiers go on to the next round.
        if (c != 0) return c < 0 ? -1 : 1;
    }
}

void ensure_sodium() {
    // The static is initialised once, even when several threads arrive together, and keeps its
    // result: after a failure every later call throws too. sodium_init returns 1 when the library
    // was already set up, so only negative values are errors.
    static const int rc = sodium_init();
    if (rc < 0) fail("The signature checker could not be started");
}

// The lines of a signature file are strict padded Base64; blanks around the whole text are
// tolerated.
std::optional<std::string> base64_decode(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r' || text.front() == ' ')) text.remove_prefix(1);
    // A text of nothing but blanks is reported as undecodable, not as zero bytes.
    if (text.empty()) return std::nullopt;
    return base64::decode(text);
}

// Splits at '\n' and drops one '\r' before it. Empty lines at the end are removed but those in
// between are kept, so "a\r\n\nb\n\n" gives "a", "" and "b". The views point into `text`, which
// must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
// Unlike the prefix above, this one includes the space: it is cut off to get the comment, and the
// remaining text is part of what the global signature covers, so one byte more or less would break
// that check.
constexpr std::string_view kTrusted = "trusted comment: ";

// The key id only tells which key pair is meant; the proof rests on `key`.
struct PublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// Base64 is undone twice: once for the whole two-line text, then for its second line. `text` has
// to stay alive while the views in `lines` are used.
PublicKey parse_public_key(std::string_view b64) {
    auto text = base64_decode(b64);
    if (!text) fail("The update verification key is not valid");
    auto lines = lines_of(*text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) fail("The update verification key is not valid");
    auto raw = base64_decode(lines[1]);
    // The layout is two bytes of algorithm, eight of key id, then the key: 2 + 8 + 32 = 42 bytes.
    // The exact size check is what makes the copies from offsets 2 and 10 stay within the buffer.
    if (!raw || raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || raw->compare(0, 2, "Ed") != 0)
        fail("The update verification key is not valid");
    PublicKey pk;
    std::memcpy(pk.key_id.data(), raw->data() + 2, 8);
    std::memcpy(pk.key.data(), raw->data() + 10, pk.key.size());
    return pk;
}

// `signature` covers the file or its digest, while `global_signature` covers `signature` followed
// by the trusted comment.
struct Signature {
    bool prehashed = false;
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// Expects four lines: untrusted comment, file signature, trusted comment and global signature. The
// untrusted comment is checked for its prefix only and then dropped, since no signature covers it.
Signature parse_signature(std::string_view b64) {
    auto text = base64_decode(b64);
    if (!text) fail("The update signature is not valid");
    auto lines = lines_of(*text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        fail("The update signature is not valid");
    auto raw = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // The first blob carries algorithm and key id before the signature, 2 + 8 + 64 = 74 bytes; the
    // global signature stands alone with 64.
    if (!raw || raw->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
        fail("The update signature is not valid");
    Signature sig;
    // The case of the second letter selects the mode: "ED" signs the digest of the file, "Ed" the
    // file's own bytes.
    if (raw->compare(0, 2, "ED") == 0) sig.prehashed = true;
    else if (raw->compare(0, 2, "Ed") != 0) fail("The update signature uses an unknown algorithm");
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, sig.signature.size());
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::memcpy(sig.global_signature.data(), global->data(), sig.global_signature.size());
    return sig;
}

// The bytes the file signature covers: the file's BLAKE2b-512 digest, or (legacy) the file.
std::string signed_message(const fs::path& file, bool prehashed, std::uint64_t max_bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("The downloaded update cannot be read");
    std::string out;
    crypto_generichash_state state;
    // Without a key and with the largest output size this is plain BLAKE2b-512; other parameters
    // would give a digest that the signature does not match.
    if (prehashed) crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    std::uint64_t total = 0;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        auto n = static_cast<std::size_t>(in.gcount());
        // The last block is usually short and sets the stream's end state, yet its gcount bytes
        // still have to be used. Hence the loop tests the count and not the state after the read.
        if (n == 0) break;
        total += n;
        // Checked before the block is used, so the legacy mode never collects more than max_bytes
        // in memory. A file of exactly max_bytes is accepted.
        if (total > max_bytes) fail("The downloaded update is larger than allowed");
        if (prehashed) crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()), n);
        else out.append(buf.data(), n);
    }
    // Reaching the end of the file sets eof and fail as well; only bad() marks a real read error,
    // which must not pass as a shorter file.
    if (in.bad()) fail("The downloaded update cannot be read");
    if (prehashed) {
        out.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(out.data()), out.size());
    }
    return out;
}

// Owns one descriptor and closes it on every way out; a negative value means there is nothing to
// close. Copying is disabled because two owners would close the same number twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Copies from the current position of `from` to its end. Errors are thrown as system_error, which
// install_update turns into a message after removing its temporary file.
void copy_into(int from, int to) {
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        if (n == 0) return;
        ssize_t done = 0;
        // write may take fewer bytes than offered, so the rest is offered again from `done`; a
        // call interrupted by a signal is repeated without moving on.
        while (done < n) {
            ssize_t w = ::write(to, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category());
            }
            done += w;
        }
    }
}

}  // namespace

std::string machine_arch() {
    utsname u{};
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
}

std::string expand_endpoint(std::string_view endpoint_template, const Platform& platform) {
    // The values are percent-encoded before they are inserted, so a character such as "/" or "+"
    // in one of them cannot change the structure of the address.
    const std::pair<std::string_view, std::string> values[] = {
        {"target", url::encode_component(platform.target)},
        {"arch", url::encode_component(platform.arch)},
        {"bundle_type", url::encode_component(platform.bundle_type)},
        {"current_version", url::encode_component(platform.current_version.to_string())},
    };
    std::string out;
    std::size_t i = 0;
    const std::string_view t = endpoint_template;
    // Goes through the template once, and inserted values are not searched again. With linux and
    // x86_64, "/{{target}}/{{arch}}" becomes "/linux/x86_64". Text that matches no placeholder,
    // including unknown names in braces, is copied character by character.
    while (i < t.size()) {
        bool replaced = false;
        for (const auto& [name, value] : values) {
            for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"{{", "}}"}, {"%7B%7B", "%7D%7D"}}) {
                // The opening and closing marks must be of the same kind. Their case is ignored,
                // so "%7b%7b" works as well, but the name between them must match exactly.
                if (iequals_at(t, i, open) && t.substr(i + open.size(), name.size()) == name &&
                    iequals_at(t, i + open.size() + name.size(), close)) {
                    out += value;
                    i += open.size() + name.size() + close.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced) break;
        }
        if (!replaced) out += t[i++];
    }
    return out;
}

int compare_versions(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // With equal numbers, a version with a pre-release text is older than one without: 1.2.0-rc.1
    // comes before 1.2.0. If both lack it, compare_prerelease returns 0.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    return compare_prerelease(a.pre, b.pre);
}

Release parse_release(const Json& document, const Platform& platform) {
    if (!document.is_object()) fail("The update service sent an invalid answer: it is not a JSON object");
    Release r;
    r.version = required_text(document, "version", "the answer");
    // The parsed value is not kept, but check_for_update relies on this test when it parses the
    // same text again.
    if (!SemVer::parse(r.version))
        fail(fmt::format("The update service sent an invalid answer: \"{}\" is not a version", r.version));
    r.body = optional_text(document, "notes");
    r.date = optional_text(document, "pub_date");

    // `entry` is the object that must hold url and signature: the document itself in the flat
    // form, or the entry for this machine once "platforms" is present. In that case a top-level
    // url is not consulted.
    const Json* entry = &document;
    std::string where = "the answer";
    if (const Json* platforms = member(document, "platforms")) {
        if (!platforms->is_object()) fail("The update service sent an invalid answer: \"platforms\" is not an object");
        // For target "linux" and arch "x86_64" the key is "linux-x86_64". It is built from the
        // plain values, not the percent-encoded ones.
        const std::string key = platform.target + "-" + platform.arch;
        const Json* found = member(*platforms, key.c_str());
        if (!found) fail(fmt::format("The update service offers no download for {}", key));
        if (!found->is_object()) fail(fmt::format("The update service sent an invalid answer: the entry for {} is not an object", key));
        entry = found;
        where = "the entry for " + key;
    }
    r.url = required_text(*entry, "url", where);
    r.signature = required_text(*entry, "signature", where);
    if (!acceptable_address(r.url)) fail("The update service sent a download address that is not https");
    r.raw_json = document;
    return r;
}

// The first endpoint with a usable answer decides, also when that answer is that nothing newer
// exists. An AppError moves on to the next endpoint, and only when all have failed does the last
// error reach the caller.
std::optional<Release> check_for_update(const http::Client& client, const std::vector<std::string>& endpoints,
                                        const Platform& platform) {
    if (endpoints.empty()) fail("No update address is configured");
    std::string last_error;
    for (const auto& endpoint : endpoints) {
        const std::string url = expand_endpoint(endpoint, platform);
        try {
            // Tested after the placeholders are filled in, and inside the try, so one unacceptable
            // endpoint does not keep the others from being asked.
            if (!acceptable_address(url)) fail("The update address is not an https address");
            http::Request req;
            req.url = url;
            req.headers = {{"Accept", "application/json"}};
            req.timeout = kCheckTimeout;
            req.max_body_bytes = kMaxCheckAnswer;
            http::Response resp = client.send(req);
            // 204 means no update and ends the search; it has to be handled before the test for
            // 200, which treats other statuses as failures.
            if (resp.status == 204) return std::nullopt;
            if (resp.status != 200) fail(fmt::format("The update service answered with status {}", resp.status));
            // With exceptions switched off, broken JSON comes back as a discarded value and
            // becomes an AppError, so the next endpoint still gets its turn.
            Json doc = Json::parse(resp.body, nullptr, false);
            if (doc.is_discarded()) fail("The update service sent an invalid answer: it is not JSON");
            Release release = parse_release(doc, platform);
            const SemVer offered = *SemVer::parse(release.version);
            // An equal or older offer is no update, so a service that lags behind cannot cause a
            // downgrade. Running 1.4.9, an offer of 1.5.0-beta.1 counts as newer because the minor
            // number decides first.
            if (compare_versions(offered, platform.current_version) <= 0) {
                lg().debug("update service offers {}, running {}", release.version, platform.current_version.to_string());
                return std::nullopt;
            }
            lg().info("update {} is available (running {})", release.version, platform.current_version.to_string());
            return release;
        } catch (const AppError& e) {
            lg().warn("update check at {} failed: {}", http::loggable_url(url), e.text());
            last_error = e.text();
        }
    }
    fail(last_error);
}

void verify_signature(const fs::path& file, std::string_view signature_b64, std::string_view public_key_b64,
                      std::uint64_t max_bytes) {
    ensure_sodium();
    const PublicKey pk = parse_public_key(public_key_b64);
    const Signature sig = parse_signature(signature_b64);
    // The ids are compared first to give a clearer message; a matching id alone proves nothing,
    // and the signature checks below decide.
    if (sig.key_id != pk.key_id) fail("The update was signed with a different key than this program trusts");
    const std::string message = signed_message(file, sig.prehashed, max_bytes);
    if (crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), pk.key.data()) != 0)
        fail("The update's signature does not match the downloaded file");
    // Rebuilds the bytes of the second signature: the 64 signature bytes followed directly by the
    // trusted comment. This binds the comment to this very file signature.
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), pk.key.data()) != 0)
        fail("The update's signature has been altered");
}

void install_update(std::string_view bundle_type, const std::optional<fs::path>& appimage, const fs::path& payload) {
    // Tested here as well as in Updater::ensure_installable, since this function can be called on
    // its own.
    if (bundle_type != "appimage" || !appimage || appimage->empty()) fail(std::string(kPackageManagerRefusal));
    std::error_code ec;
    // Replace the file itself, not a link that points at it.
    const fs::path target = fs::canonical(*appimage, ec);
    struct stat st {};
    if (ec || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        fail(fmt::format("The AppImage {} cannot be found", appimage->string()));

    // The temporary file sits beside the target, because rename works only within one file system.
    // For /opt/app.AppImage it is named /opt/.app.AppImage.update- plus six characters chosen by
    // mkostemp, which writes them into `name`.
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Fd out(::mkostemp(name.data(), O_CLOEXEC));
    if (out.fd < 0) fail(fmt::format("Could not replace the AppImage {}: {}", target.string(), os_error_text(errno)));
    const std::string temp(name.data());
    try {
        Fd in(::open(payload.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.fd < 0) throw std::system_error(errno, std::generic_category());
        copy_into(in.fd, out.fd);
        // mkostemp creates the file for its owner only, so the old file's permission bits,
        // including the executable ones, are carried over. The data is flushed before the rename,
        // so that a crash cannot leave the final name on incomplete contents.
        if (::fchmod(out.fd, st.st_mode & 07777) != 0 || ::fsync(out.fd) != 0)
            throw std::system_error(errno, std::generic_category());
        // Ownership is taken from `out` before closing, so its destructor does not close the
        // number again. Closing by hand makes a late write error visible while the old file is
        // still in place.
        const int fd = out.fd;
        out.fd = -1;
        if (::close(fd) != 0) throw std::system_error(errno, std::generic_category());
        // The switch is a single step: the name leads to either the old file or the complete new
        // one. A program running from the old file keeps using it until it ends.
        if (::rename(temp.c_str(), target.c_str()) != 0) throw std::system_error(errno, std::generic_category());
    } catch (const std::system_error& e) {
        ::unlink(temp.c_str());
        fail(fmt::format("Could not replace the AppImage {}: {}", target.string(), os_error_text(e.code().value())));
    }
    // Flushes the folder so that the rename itself outlasts a crash. The update is already in
    // place here, so a failure is not reported.
    Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
    lg().info("the AppImage {} was replaced by the update", target.string());
}

// Entries of the wrong type are skipped without an error, so a faulty configuration shows up only
// when a check or a verification runs. Size limit and timeout keep their defaults.
Settings settings_from_config(const Json& facility_settings, Platform platform, std::optional<fs::path> appimage) {
    Settings s;
    if (facility_settings.is_object()) {
        if (const Json* e = member(facility_settings, "endpoints"); e && e->is_array())
            for (const auto& v : *e)
                if (v.is_string()) s.endpoints.push_back(v.get<std::string>());
        if (const Json* k = member(facility_settings, "pubkey"); k && k->is_string()) s.public_key = k->get<std::string>();
    }
    s.platform = std::move(platform);
    s.appimage = std::move(appimage);
    return s;
}

// ---------------------------------------------------------------------------------------------

struct Updater::Entry {
    Release release;
    // Read and written under mutex_. While it is set, the claim's holder alone works on
    // `verified`, which therefore needs no lock of its own.
    bool busy = false;
    std::optional<fs::path> verified;  // the download, once its signature was found good
};

Updater::Updater(Settings settings, http::Client client) : settings_(std::move(settings)), client_(std::move(client)) {}

// Deletes the work folder with any downloads left in it. The error_code form is used so that a
// failed removal does not throw out of the destructor.
Updater::~Updater() {
    if (work_dir_) {
        std::error_code ec;
        fs::remove_all(*work_dir_, ec);
    }
}

// The lock is taken only after the network request. Each successful check gets a new id, even for
// a release already found, and older entries stay usable. `out` copies the release's fields before
// the release is moved into the entry, so that order must be kept.
Json Updater::check() {
    auto release = check_for_update(client_, settings_.endpoints, settings_.platform);
    if (!release) return nullptr;
    Json out = {{"version", release->version},
                {"currentVersion", settings_.platform.current_version.to_string()},
                {"date", release->date ? Json(*release->date) : Json(nullptr)},
                {"body", release->body ? Json(*release->body) : Json(nullptr)},
                {"rawJson", release->raw_json}};
    auto entry = std::make_shared<Entry>();
    entry->release = std::move(*release);
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_id_++;
    entries_[id] = std::move(entry);
    out["id"] = id;
    return out;
}

// Marks the entry busy or throws; it does not wait. The shared pointer keeps the entry alive for
// the holder even if it is erased from the map meanwhile. Each claim must end in release_claim or
// in removing the entry.
std::shared_ptr<Updater::Entry> Updater::claim(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) fail("This update is not known (any more); check for updates again");
    if (it->second->busy) fail("This update is already being downloaded or installed");
    it->second->busy = true;
    return it->second;
}

void Updater::release_claim(const std::shared_ptr<Entry>& entry) {
    std::lock_guard lock(mutex_);
    entry->busy = false;
}

// Creates the folder on first use and then returns the same one; mkdtemp makes it accessible to
// its owner only. It locks mutex_ itself, so it must not be called with that mutex held.
fs::path Updater::work_dir() {
    std::lock_guard lock(mutex_);
    if (!work_dir_) {
        std::string tmpl = (fs::temp_directory_path() / "quillmoor-update-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) fail(fmt::format("Could not make a folder for the download: {}", os_error_text(errno)));
        work_dir_ = fs::path(buf.data());
    }
    return *work_dir_;
}

void Updater::ensure_installable() const {
    if (settings_.platform.bundle_type != "appimage" || !settings_.appimage) fail(std::string(kPackageManagerRefusal));
}

// The caller must hold the claim on `entry`. On success `verified` names the file; on any
// exception it is left empty.
void Updater::do_download(Entry& entry, std::uint64_t id, const ProgressFn& progress) {
    // An earlier download is forgotten before the same file name is written again, so `verified`
    // cannot point at a file that is only partly fetched.
    if (entry.verified) {
        std::error_code ec;
        fs::remove(*entry.verified, ec);
        entry.verified.reset();
    }
    const fs::path file = work_dir() / fmt::format("update-{}", id);
    std::uint64_t pending = 0;
    std::optional<std::uint64_t> total;
    http::Request req;
    req.url = entry.release.url;
    req.headers = {{"Accept", "application/octet-stream"}};
    req.timeout = settings_.download_timeout;
    req.max_body_bytes = settings_.max_download_bytes;
    req.on_progress = [&](std::size_t chunk, std::optional<std::uint64_t> content_length) {
        // Pieces are added up until 64 KiB are reached, then reported as one and counted from
        // zero. With pieces of 40 KiB, the second one triggers a report of 80 KiB. The lambda
        // refers to local variables, so it must not be called after this function returns.
        pending += chunk;
        total = content_length;
        if (pending >= kProgressStep && progress) {
            progress(id, pending, total);
            pending = 0;
        }
    };
    http::Response resp = client_.download(req, file);
    auto drop_file = [&] {
        std::error_code ec;
        fs::remove(file, ec);
    };
    if (resp.status != 200) {
        drop_file();
        fail(fmt::format("The update download failed: the server answered with status {}", resp.status));
    }
    // Reports the remainder below the step size, so that the reported lengths add up to everything
    // received.
    if (pending > 0 && progress) progress(id, pending, total);
    try {
        verify_signature(file, entry.release.signature, settings_.public_key, settings_.max_download_bytes);
    } catch (const AppError& e) {
        drop_file();
        lg().warn("update {} refused: {}", entry.release.version, e.text());
        // A release that fails verification is removed, so its id cannot be used again and a new
        // check is needed. `entry` itself survives, because the caller still holds its shared
        // pointer.
        std::lock_guard lock(mutex_);
        entries_.erase(id);
        throw;
    }
    entry.verified = file;
}

// The claim is given back on success too, so that install can take it next.
void Updater::download(std::uint64_t id, const ProgressFn& progress) {
    auto entry = claim(id);
    try {
        do_download(*entry, id, progress);
    } catch (...) {
        release_claim(entry);
        throw;
    }
    release_claim(entry);
}

void Updater::install_claimed(std::uint64_t id, const std::function<void(Entry&)>& prepare) {
    auto entry = claim(id);
    try {
        prepare(*entry);
        // `prepare` must have thrown or left `verified` set, because it is dereferenced here
        // without a test.
        install_update(settings_.platform.bundle_type, settings_.appimage, *entry->verified);
    } catch (...) {
        release_claim(entry);
        throw;
    }
    // The installation has succeeded, so a failed clean-up is ignored. The entry is erased instead
    // of released, which makes the id unknown to later calls.
    std::error_code ec;
    fs::remove(*entry->verified, ec);
    std::lock_guard lock(mutex_);
    entries_.erase(id);
}

void Updater::install(std::uint64_t id) {
    ensure_installable();
    install_claimed(id, [](Entry& entry) {
        if (!entry.verified) fail("This update has not been downloaded yet");
    });
}

void Updater::download_and_install(std::uint64_t id, const ProgressFn& progress) {
    // Nothing is fetched for an installation this program may not replace.
    ensure_installable();
    // One claim spans both steps, so no other call can get at the download in between. If only the
    // installation fails, the verified file stays and install can be tried again with the same id.
    install_claimed(id, [&](Entry& entry) { do_download(entry, id, progress); });
}

}  // namespace qm::updater

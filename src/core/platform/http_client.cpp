#include "core/platform/http_client.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <memory>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/env.hpp"
#include "core/platform/curl_library.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/log.hpp"
#include "core/platform/process.hpp"
#include "core/platform/url.hpp"

namespace qm::http {
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::platform"); }

// A transfer that sends no byte for this long is given up even without a total limit.
constexpr long kStallSeconds = 60;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool is_token_char(char c) {
    static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kExtra.find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_token_char(c)) return false;
    return true;
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using Easy = platform::Handle<CURL, &libcurl::easy_cleanup>;
using List = platform::Handle<curl_slist, &libcurl::slist_free_all>;
struct UrlParts {
    std::string scheme, host, port;
};

// Scheme, host and port (the scheme's default filled in) as the one URL parser reads them, the
// same reading every address is checked and sent in.
std::optional<UrlParts> url_parts(std::string_view text) {
    auto u = url::parse(text);
    if (!u || !u->host) return std::nullopt;
    std::optional<std::uint16_t> port = u->port ? u->port : url::default_port(u->scheme);
    return UrlParts{u->scheme, *u->host, port ? std::to_string(*port) : std::string()};
}

// The server an error text names: its host, and its port unless it is the scheme's own. An
// address in full would be removed whole from the text the user is shown (the sanitiser takes out
// every URL), leaving "The request to failed"; a host name stays. An address that does not parse
// is named as it may be logged.
std::string message_host(std::string_view url) {
    auto u = url::parse(url);
    if (!u || !u->host || u->host->empty()) return loggable_url(url);
    return u->port ? fmt::format("{}:{}", *u->host, *u->port) : *u->host;
}

// What one attempt of the exchange collects; reset for every response the server starts.
struct Transfer {
    std::string* memory = nullptr;
    int fd = -1;
    std::uint64_t cap = 0;
    std::uint64_t written = 0;
    const ProgressFn* progress = nullptr;
    const HeadFn* head = nullptr;
    const PeerCheckFn* check_peer = nullptr;
    std::optional<std::string> refused_peer;  // why check_peer refused a connection

    long status = 0;
    std::vector<Header> headers;
    std::optional<std::uint64_t> content_length;
    bool redirecting = false;
    bool follow = true;  // false: a redirect is the answer

    bool over_cap = false;
    int write_errno = 0;
    std::exception_ptr callback_error;

    const std::string* find(std::string_view name) const {
        for (const auto& h : headers)
            if (utf8::ascii_iequals(h.name, name)) return &h.value;
        return nullptr;
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new response begins (an interim 1xx one, or the next hop of a redirect).
        t->status = 0;
        t->headers.clear();
        t->content_length.reset();
        t->redirecting = false;
        auto sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view code = line.substr(sp + 1, 3);
            long value = 0;
            auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
            if (ec == std::errc{}) t->status = value;
        }
        return n;
    }
    std::string_view content = trim(line);
    if (content.empty()) {
        t->redirecting = t->follow && is_redirect_status(t->status) && t->find("location") != nullptr;
        // An interim 1xx head is followed by the real one; a redirect being followed is no answer.
        if (!t->redirecting && t->status >= 200 && t->head && *t->head) {
            try {
                (*t->head)(t->status);
            } catch (...) {
                t->callback_error = std::current_exception();
                return 0;
            }
        }
        return n;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !t->headers.empty()) {
        // A folded continuation of the previous header.
        t->headers.back().value += ' ';
        t->headers.back().value += content;
        return n;
    }
    auto colon = content.find(':');
    if (colon == std::string_view::npos) return n;
    Header h{std::string(trim(content.substr(0, colon))), std::string(trim(content.substr(colon + 1)))};
    if (utf8::ascii_iequals(h.name, "content-length")) {
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(h.value.data(), h.value.data() + h.value.size(), value);
        if (ec == std::errc{} && end == h.value.data() + h.value.size()) t->content_length = value;
    }
    t->headers.push_back(std::move(h));
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->redirecting) return n;  // the body of a redirect is never the answer
    if (t->written + n > t->cap) {
        t->over_cap = true;
        return 0;
    }
    if (t->memory) {
        t->memory->append(data, n);
    } else {
        std::size_t done = 0;
        while (done < n) {
            ssize_t w = ::write(t->fd, data + done, n - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                t->write_errno = errno;
                return 0;
            }
            done += static_cast<std::size_t>(w);
        }
    }
    t->written += n;
    if (t->progress && *t->progress) {
        try {
            (*t->progress)(n, t->content_length);
        } catch (...) {
            t->callback_error = std::current_exception();
            return 0;
        }
    }
    return n;
}

[[noreturn]] void fail(std::string text, TransportError::Kind kind = TransportError::Kind::other, bool announced = false) {
    throw TransportError(kind, strip_url_credentials(text), announced);
}

// Opens the socket of a connection unless the request's peer check refuses its address.
curl_socket_t open_checked_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    try {
        if (auto reason = (*t->check_peer)(address->addr)) {
            t->refused_peer = std::move(reason);
            return CURL_SOCKET_BAD;
        }
    } catch (...) {
        t->callback_error = std::current_exception();
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

[[noreturn]] void fail_transfer(CURLcode rc, const char* errbuf, const Transfer& t, const std::string& url) {
    if (t.callback_error) std::rethrow_exception(t.callback_error);
    if (t.refused_peer) fail(*t.refused_peer, TransportError::Kind::connect);
    const std::string u = message_host(url);
    if (t.over_cap || rc == CURLE_FILESIZE_EXCEEDED)
        fail(fmt::format("The response from {} is larger than the limit of {} bytes", u, t.cap),
             TransportError::Kind::too_large, !t.over_cap && t.written == 0);
    if (t.write_errno) fail(fmt::format("Could not write the response from {}: {}", u, os_error_text(t.write_errno)));
    std::string detail = errbuf && *errbuf ? std::string(errbuf) : std::string(libcurl::api().easy_strerror(rc));
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT: fail(fmt::format("The request to {} timed out", u), TransportError::Kind::timeout);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            fail(fmt::format("Could not find the server of {}: {}", u, detail), TransportError::Kind::connect);
        case CURLE_COULDNT_CONNECT:
            fail(fmt::format("Could not connect to {}: {}", u, detail), TransportError::Kind::connect);
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            fail(fmt::format("The request to {} failed: {}", u, detail), TransportError::Kind::connect);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            fail(fmt::format("The secure connection to {} failed: {}", u, detail), TransportError::Kind::connect);
        case CURLE_UNSUPPORTED_PROTOCOL:
            fail(fmt::format("This address is not an http or https address: {}", loggable_url(url)));
        case CURLE_URL_MALFORMAT: fail(fmt::format("This is not a valid address: {}", loggable_url(url)));
        default: fail(fmt::format("The request to {} failed: {}", u, detail));
    }
}

// Headers that carry a secret meant for one origin only; "PRIVATE-TOKEN" is the forge token
// header some forges take in place of Authorization.
bool is_credential_header(std::string_view name) {
    return utf8::ascii_iequals(name, "authorization") || utf8::ascii_iequals(name, "cookie") || utf8::ascii_iequals(name, "private-token");
}

bool is_body_header(std::string_view name) {
    return utf8::ascii_iequals(name, "content-type") || utf8::ascii_iequals(name, "content-length") || utf8::ascii_iequals(name, "content-encoding");
}

List header_list(const std::vector<Header>& headers) {
    List list;
    auto add = [&](const std::string& line) {
        curl_slist* next = libcurl::api().slist_append(list.get(), line.c_str());
        if (!next) throw std::bad_alloc();
        (void)list.release();
        list.reset(next);
    };
    for (const auto& h : headers) {
        if (!is_token(h.name)) fail(fmt::format("The header name \"{}\" is not valid", h.name));
        if (h.value.find_first_of("\r\n") != std::string::npos || h.value.find('\0') != std::string::npos)
            fail(fmt::format("The value of the header {} holds a line break", h.name));
        // The User-Agent is always the program's own (or none).
        if (utf8::ascii_iequals(h.name, "user-agent")) continue;
        add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    // Large bodies go out at once rather than after a "100 Continue" round trip.
    add("Expect:");
    return list;
}

// ---- test seam ----------------------------------------------------------------------------

void log_ignored_once(std::string_view entry, std::string_view why) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> logged;
    std::lock_guard lock(mutex);
    if (!logged.emplace(entry).second) return;
    lg().warn("{} entry \"{}\" is ignored: {}", kTestHostMapVar, entry, why);
}

bool is_map_host(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        if (c == ':' || c == '/' || c == '@' || c == '=' || c == ',' || static_cast<unsigned char>(c) <= ' ')
            return false;
    }
    return true;
}

// The loopback port a mapped host of `url` goes to.
std::optional<std::uint16_t> mapped_port(const std::vector<HostMapping>& map, const std::string& url) {
    if (map.empty()) return std::nullopt;
    auto parts = url_parts(url);
    if (!parts) return std::nullopt;
    for (const auto& m : map)
        if (m.host == parts->host) return m.port;
    return std::nullopt;
}

std::vector<HostMapping> active_host_map() {
    auto value = env::get(kTestHostMapVar);
    if (!value || value->empty()) return {};
    return parse_test_host_map(*value);
}

// The certificate authorities of QVX_TEST_EXTRA_CA, added to the trusted roots of every TLS
// connection of a request.
struct ExtraRoots {
    std::vector<platform::Handle<X509, &X509_free>> certs;
};

std::shared_ptr<ExtraRoots> load_extra_roots() {
    auto path = env::get(kTestExtraCaVar);
    if (!path || path->empty()) return nullptr;
    auto roots = std::make_shared<ExtraRoots>();
    if (platform::Handle<BIO, &BIO_free> bio{BIO_new_file(path->c_str(), "r")}) {
        while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) roots->certs.emplace_back(cert);
    }
    ERR_clear_error();
    if (roots->certs.empty())
        fail(fmt::format("The certificate authority file named by {} holds no readable certificate", kTestExtraCaVar));
    return roots;
}

CURLcode add_extra_roots(CURL*, void* ssl_ctx, void* user) {
    auto* roots = static_cast<const ExtraRoots*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    if (!store) return CURLE_SSL_CERTPROBLEM;
    for (const auto& cert : roots->certs) X509_STORE_add_cert(store, cert.get());  // a duplicate is no failure
    ERR_clear_error();
    return CURLE_OK;
}

// The request as it stands on the current hop of a redirect chain.
struct Hop {
    std::string url;
    std::string method;
    std::string body;
    std::vector<Header> headers;
    const std::filesystem::path* body_file = nullptr;  // streamed after `body`, then body_suffix
    std::string body_suffix;
};

// The streamed body of one hop: the prefix, the file read piece by piece, the suffix.
struct StreamedBody {
    std::string_view prefix;
    int fd = -1;
    std::uint64_t file_left = 0;
    std::string_view suffix;
    int read_errno = 0;

    ~StreamedBody() {
        if (fd >= 0) ::close(fd);
    }
};

std::size_t on_read_body(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* b = static_cast<StreamedBody*>(user);
    std::size_t room = size * count;
    std::size_t filled = 0;
    auto take = [&](std::string_view& part) {
        std::size_t n = std::min(room - filled, part.size());
        std::copy_n(part.data(), n, buffer + filled);
        filled += n;
        part.remove_prefix(n);
    };
    take(b->prefix);
    while (b->prefix.empty() && b->file_left > 0 && filled < room) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room - filled, b->file_left));
        ssize_t got = ::read(b->fd, buffer + filled, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            b->read_errno = errno;
            return CURL_READFUNC_ABORT;
        }
        if (got == 0) return CURL_READFUNC_ABORT;  // the file shrank under us
        filled += static_cast<std::size_t>(got);
        b->file_left -= static_cast<std::uint64_t>(got);
    }
    if (b->prefix.empty() && b->file_left == 0) take(b->suffix);
    return filled;
}

// Opens the hop's file and makes it the POST body (with the prefix and suffix around it).
void stream_body(CURL* h, const std::string& method, StreamedBody& b) {
    const auto& curl = libcurl::api();
    struct stat st {};
    if (b.fd < 0 || ::fstat(b.fd, &st) != 0 || !S_ISREG(st.st_mode))
        fail("The file of the request body cannot be read");
    b.file_left = static_cast<std::uint64_t>(st.st_size);
    curl.easy_setopt(h, CURLOPT_POST, 1L);
    curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(b.prefix.size() + b.file_left + b.suffix.size()));
    curl.easy_setopt(h, CURLOPT_READFUNCTION, on_read_body);
    curl.easy_setopt(h, CURLOPT_READDATA, &b);
    if (method != "POST") curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
}

// What is left of the whole exchange's time-out for the next hop, in milliseconds; 0 for no
// limit. Fails as a time-out when nothing is left.
long time_left_ms(const Request& request, std::chrono::steady_clock::time_point start, const std::string& url) {
    if (request.timeout.count() <= 0) return 0;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    long left = static_cast<long>((request.timeout - spent).count());
    if (left <= 0) fail(fmt::format("The request to {} timed out", message_host(url)), TransportError::Kind::timeout);
    return left;
}

// The options every hop gets: its address, TLS always verified, no redirect followed by curl,
// the program's User-Agent, the time-outs and body cap, and the callbacks that fill `t`.
void set_transfer_options(CURL* h, const std::string& url, const std::string& user_agent, const Request& request,
                          long total_ms, char* errbuf, curl_slist* headers, Transfer& t) {
    const auto& curl = libcurl::api();
    curl.easy_setopt(h, CURLOPT_URL, url.c_str());
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The path goes out as it was built: folding "/./" and "/../" would address another
    // resource than the one the caller named.
    curl.easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl.easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    const std::string& agent = request.user_agent ? *request.user_agent : user_agent;
    curl.easy_setopt(h, CURLOPT_USERAGENT, request.send_user_agent ? agent.c_str() : static_cast<const char*>(nullptr));
    curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, total_ms);
    // Without a total limit a stalled transfer must still end; with one, the total decides (a
    // service may rightly think for longer than a minute before it answers).
    if (request.stall_timeout.count() > 0) {
        curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.stall_below_bytes_per_second));
        curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
    } else if (request.timeout.count() == 0) {
        curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    }
    curl.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl.easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &t);
    if (request.check_peer) {
        curl.easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
        curl.easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
    }
}

// Once the program's proxy setting has been set, each hop takes its proxy from it (by the hop's
// scheme) rather than from the environment the process inherited.
void use_proxy_setting(CURL* h, const std::string& url) {
    auto proxy = process::proxy_override();
    if (!proxy) return;
    auto parts = url_parts(url);
    const std::string& chosen = parts && parts->scheme == "http" ? proxy->http_proxy : proxy->https_proxy;
    libcurl::api().easy_setopt(h, CURLOPT_PROXY, chosen.c_str());
    libcurl::api().easy_setopt(h, CURLOPT_NOPROXY, proxy->no_proxy.c_str());
}

// Sends a hop to a host of the test seam's map to its loopback port, without a proxy. The list
// that comes back must outlive the transfer (empty when the host is not mapped).
List route_to_mapped_host(CURL* h, const std::vector<HostMapping>& host_map, const std::string& url) {
    List connect_to;
    if (auto port = mapped_port(host_map, url)) {
        connect_to = List(libcurl::api().slist_append(nullptr, fmt::format("{}::127.0.0.1:{}", url_parts(url)->host, *port).c_str()));
        if (!connect_to) throw std::bad_alloc();
        libcurl::api().easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
        libcurl::api().easy_setopt(h, CURLOPT_PROXY, "");
    }
    return connect_to;
}

void trust_extra_roots(CURL* h, const ExtraRoots& roots) {
    const auto& curl = libcurl::api();
    // The store must not come from (or go to) the cache shared with requests without them.
    curl.easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl.easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_extra_roots);
    curl.easy_setopt(h, CURLOPT_SSL_CTX_DATA, &roots);
}

void set_method(CURL* h, const std::string& method, const std::string& body) {
    const auto& curl = libcurl::api();
    if (method == "GET" && body.empty()) {
        curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl.easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST" || !body.empty()) {
            curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl.easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        }
        if (method != "POST") curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// Turns the hop into the next one after a redirect answered with `status`, or fails when the
// redirect may not be followed (no usable target, too many hops, not http or https).
void follow_redirect(CURL* h, const Request& request, int redirects, long status, Hop& hop) {
    char* next = nullptr;
    libcurl::api().easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    if (!next) fail(fmt::format("The request to {} was redirected to an address that cannot be followed", message_host(hop.url)));
    std::string target(next);
    if (redirects >= request.max_redirects)
        fail(fmt::format("The request to {} was redirected more than {} times", message_host(request.url),
                         request.max_redirects));
    auto checked = url::request_target(target, url::Reach::any, url::UserPart::allowed);
    if (!checked && checked.error() == url::kNotHttpAddress)
        fail(fmt::format("The request to {} was redirected to an address that is not http or https", message_host(hop.url)));
    if (!checked)
        fail(fmt::format("The request to {} was redirected to an address that cannot be followed", message_host(hop.url)));
    target = checked->href();

    // Credentials belong to the origin they were given for.
    if (!same_origin(hop.url, target))
        std::erase_if(hop.headers, [](const Header& hd) { return is_credential_header(hd.name); });
    // See other, and the historic treatment of moved POSTs: the next request is a GET.
    if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
        hop.method = "GET";
        hop.body.clear();
        hop.body_file = nullptr;
        hop.body_suffix.clear();
        std::erase_if(hop.headers, [](const Header& hd) { return is_body_header(hd.name); });
    }
    hop.url = std::move(target);
}

// The address a request goes to: checked by the one URL parser and written out as it reads it, so
// that no other reader (curl's own included) can take the text to another server than the one
// every guard saw. A request whose path carries a secret is refused without the address.
std::string sendable_address(const Request& request) {
    auto checked = url::request_target(request.url, url::Reach::any, url::UserPart::allowed);
    if (checked) return checked->href();
    const std::string shown = request.secret_path ? std::string("(address withheld)") : loggable_url(request.url);
    if (checked.error() == url::kNotHttpAddress) fail(fmt::format("This address is not an http or https address: {}", shown));
    if (checked.error().starts_with(url::kNotValidAddress)) fail(fmt::format("This is not a valid address: {}", shown));
    fail(fmt::format("This address {}: {}", checked.error(), shown));
}

// How a hop's address appears in the log: without credentials and query, and only its scheme and
// host when its path carries a secret.
std::string logged_address(const Request& request, const std::string& url) {
    if (!request.secret_path) return loggable_url(url);
    auto parts = url_parts(url);
    return parts ? parts->scheme + "://" + parts->host : std::string("(address withheld)");
}

// The result of one exchange, whichever sink the body went to.
Response perform(const std::string& user_agent, const Request& request, std::string* memory, int fd) {
    if (!is_token(request.method)) fail(fmt::format("The request method \"{}\" is not valid", request.method));

    Hop hop{sendable_address(request), request.method, request.body, request.headers,
            request.body_file ? &*request.body_file : nullptr, request.body_suffix};
    const auto start = std::chrono::steady_clock::now();
    const std::vector<HostMapping> host_map = active_host_map();
    const std::shared_ptr<ExtraRoots> extra_roots = load_extra_roots();

    Easy easy(libcurl::api().easy_init());
    if (!easy) fail("The HTTP client could not be started");
    CURL* h = easy.get();

    for (int redirects = 0;; ++redirects) {
        libcurl::api().easy_reset(h);
        char errbuf[CURL_ERROR_SIZE] = {};
        Transfer t;
        t.memory = memory;
        t.fd = fd;
        t.cap = request.max_body_bytes;
        t.progress = &request.on_progress;
        t.head = &request.on_head;
        t.check_peer = &request.check_peer;
        t.follow = request.follow_redirects;

        const long total_ms = time_left_ms(request, start, hop.url);
        List list = header_list(hop.headers);
        set_transfer_options(h, hop.url, user_agent, request, total_ms, errbuf, list.get(), t);
        use_proxy_setting(h, hop.url);
        if (request.direct) libcurl::api().easy_setopt(h, CURLOPT_PROXY, "");
        List connect_to = route_to_mapped_host(h, host_map, hop.url);
        if (extra_roots) trust_extra_roots(h, *extra_roots);
        StreamedBody streamed;
        if (hop.body_file) {
            streamed.prefix = hop.body;
            streamed.suffix = hop.body_suffix;
            streamed.fd = ::open(hop.body_file->c_str(), O_RDONLY | O_CLOEXEC);
            stream_body(h, hop.method, streamed);
        } else {
            set_method(h, hop.method, hop.body);
        }

        CURLcode rc = libcurl::api().easy_perform(h);
        const std::string shown = logged_address(request, hop.url);
        if (rc != CURLE_OK) {
            lg().debug("{} {} failed: {}", hop.method, shown, libcurl::api().easy_strerror(rc));
            fail_transfer(rc, errbuf, t, hop.url);
        }
        long status = t.status;
        libcurl::api().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        lg().debug("{} {} -> {}", hop.method, shown, status);

        if (!t.redirecting) {
            Response out;
            out.status = status;
            out.headers = std::move(t.headers);
            out.url = strip_url_credentials(hop.url);
            return out;
        }
        follow_redirect(h, request, redirects, status, hop);
    }
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers)
        if (utf8::ascii_iequals(h.name, name)) return h.value;
    return std::nullopt;
}

Client::Client(std::string_view version) : user_agent_("quillmoor/" + std::string(version)) {}

Response Client::send(const Request& request) const {
    std::string body;
    Response out = perform(user_agent_, request, &body, -1);
    out.body = std::move(body);
    return out;
}

Response Client::download(const Request& request, const std::filesystem::path& destination) const {
    int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw AppError::other(fmt::format("Could not create {}: {}", destination.string(), os_error_text(errno)));
    try {
        Response out = perform(user_agent_, request, nullptr, fd);
        if (::close(fd) != 0) {
            int err = errno;
            fd = -1;
            throw AppError::other(fmt::format("Could not write {}: {}", destination.string(), os_error_text(err)));
        }
        return out;
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(destination.c_str());
        throw;
    }
}

Response Client::get(std::string url, std::vector<Header> headers) const {
    Request r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    return send(r);
}

Response Client::post(std::string url, std::string body, std::vector<Header> headers) const {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    r.headers = std::move(headers);
    return send(r);
}

std::vector<HostMapping> parse_test_host_map(std::string_view value) {
    std::vector<HostMapping> out;
    std::size_t i = 0;
    while (i <= value.size()) {
        std::size_t comma = value.find(',', i);
        if (comma == std::string_view::npos) comma = value.size();
        std::string_view entry = trim(value.substr(i, comma - i));
        i = comma + 1;
        if (entry.empty()) continue;
        auto eq = entry.find('=');
        if (eq == std::string_view::npos) {
            log_ignored_once(entry, "not of the form NAME=127.0.0.1:PORT");
            continue;
        }
        std::string host(trim(entry.substr(0, eq)));
        std::string_view target = trim(entry.substr(eq + 1));
        for (auto& c : host) c = utf8::ascii_lower(c);
        if (!is_map_host(host)) {
            log_ignored_once(entry, "the name is not a host name");
            continue;
        }
        constexpr std::string_view kLoopback = "127.0.0.1:";
        if (!target.starts_with(kLoopback)) {
            log_ignored_once(entry, "only targets on 127.0.0.1 are honoured");
            continue;
        }
        std::string_view port_text = target.substr(kLoopback.size());
        unsigned port = 0;
        auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (port_text.empty() || ec != std::errc{} || end != port_text.data() + port_text.size() || port == 0 ||
            port > 65535) {
            log_ignored_once(entry, "the port is not a number from 1 to 65535");
            continue;
        }
        bool known = std::any_of(out.begin(), out.end(), [&](const HostMapping& m) { return m.host == host; });
        if (!known) out.push_back({std::move(host), static_cast<std::uint16_t>(port)});
    }
    return out;
}

bool same_origin(std::string_view a, std::string_view b) {
    auto pa = url_parts(a);
    auto pb = url_parts(b);
    return pa && pb && pa->scheme == pb->scheme && pa->host == pb->host && pa->port == pb->port;
}

std::string loggable_url(std::string_view url) {
    std::string out = strip_url_credentials(url);
    auto cut = out.find_first_of("?#");
    if (cut != std::string::npos) out.resize(cut);
    return out;
}

}  // namespace qm::http

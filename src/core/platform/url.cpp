/*
 * Splits an absolute URL into normalised parts, writes them back as text, and encodes and decodes
 * form and component text. parse() cleans the input, takes the scheme, cuts the fragment and query
 * off the end, then takes the authority and leaves the path for last. These steps share one view,
 * `rest`, which they shorten in turn, so their order matters. Failures travel as short texts in
 * std::unexpected. request_target() also looks at the raw text, because parsing smooths away some
 * of what it has to refuse.
 */
#include "core/platform/url.hpp"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/platform/handle.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::url {
namespace {

constexpr const char* kNoBase = "relative URL without a base";
constexpr const char* kEmptyHost = "empty host";
constexpr const char* kBadPort = "invalid port number";
constexpr const char* kBadIdn = "invalid international domain name";
constexpr const char* kBadDomainChar = "invalid domain character";
constexpr const char* kBadIpv4 = "invalid IPv4 address";
constexpr const char* kBadIpv6 = "invalid IPv6 address";

using Fail = std::unexpected<std::string>;

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that is_hex accepts. Setting bit 0x20 lowers a letter, so 'F' becomes 'f' and
// gives 5 + 10 = 15.
int hex_value(unsigned char c) {
    if (is_digit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The percent-encode sets; every byte of a multi-byte UTF-8 sequence is above 0x7E and so in
// each of them.
bool in_c0_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
// The path set extends the query set, and the userinfo set extends the path set. "%" is in none of
// them, so an escape already in the input is kept and not encoded twice: "%20" does not become
// "%2520".
bool in_fragment_set(unsigned char c) { return in_c0_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`'; }
bool in_query_set(unsigned char c) { return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; }
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
           c == '|';
}

// Works byte by byte, so a character of several bytes becomes several escapes: "é" (C3 A9) gives
// "%C3%A9". The predicate gets an unsigned value, which keeps bytes above 0x7F from comparing as
// negative numbers.
template <class Pred>
void encode_into(std::string& out, std::string_view s, Pred in_set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (in_set(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
}

template <class Pred>
std::string encode(std::string_view s, Pred in_set) {
    std::string out;
    encode_into(out, s, in_set);
    return out;
}

// "%" is not listed here, because the host of a non-special scheme is checked without decoding and
// may hold escapes. The domain check below adds it, as a domain has been decoded by then.
bool is_forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
        case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}
bool is_forbidden_domain_char(unsigned char c) {
    return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// --- IPv4 -----------------------------------------------------------------------------------

// One part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x" prefix).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    // An empty part is no number, which makes "1..2" fail as an address, whereas "0x" with nothing
    // after the prefix counts as 0 below.
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        // A lone "0" does not get here and stays decimal. "010" loses its first zero and reads as
        // octal 8; "08" is refused, since 8 is no octal digit.
        s.remove_prefix(1);
        radix = 8;
    }
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        int d;
        if (radix == 16 && is_hex(c)) d = hex_value(c);
        else if (radix == 10 && is_digit(c)) d = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // stays too large without overflowing
    }
    return value;
}

// Gives at least one part, so callers may use back() straight away. Empty parts are kept: "a."
// gives "a" and an empty one.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            break;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

// Decides whether a domain has to be read as an IPv4 address, by its last part, with one trailing
// dot ignored. A last part of digits alone counts even where it is no valid number, so "a.09" goes
// to parse_ipv4 and fails there instead of passing as a name.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_digit(c); })) return true;
    return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return Fail(kBadIpv4);
    std::vector<std::uint64_t> numbers;
    for (auto p : parts) {
        auto n = parse_ipv4_number(p);
        if (!n) return Fail(kBadIpv4);
        numbers.push_back(*n);
    }
    // Only the last number may stand for more than one byte.
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return Fail(kBadIpv4);
    // With n numbers the last one fills the remaining 5 - n bytes: in "127.1" there are two, so
    // the last may be anything below 2^24.
    std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return Fail(kBadIpv4);
    std::uint64_t ipv4 = numbers.back();
    // Each leading number goes to its own byte from the top: "127.1" is 1 + (127 << 24), written
    // out as 127.0.0.1.
    for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((ipv4 >> (8 * i)) & 0xFF);
        if (i) out += '.';
    }
    return out;
}

// --- IPv6 -----------------------------------------------------------------------------------

std::expected<std::string, std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    // `piece` is the index of the next 16-bit piece to fill. `compress` is the index just after
    // the "::", and stays empty while none has been seen.
    int piece = 0;
    std::optional<int> compress;
    size_t p = 0;
    // Reading past the end gives -1, so looking ahead needs no bounds check of its own.
    auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return Fail(kBadIpv6);
        p += 2;
        // The "::" uses up one zero piece itself, hence the increment before the index is kept.
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return Fail(kBadIpv6);
        if (at(p) == ':') {
            // A second "::" is refused, since it would be unclear how many zeros each one stands
            // for.
            if (compress) return Fail(kBadIpv6);
            ++p;
            compress = ++piece;
            continue;
        }
        int value = 0, length = 0;
        while (length < 4 && at(p) != -1 && is_hex(static_cast<unsigned char>(at(p)))) {
            value = value * 16 + hex_value(static_cast<unsigned char>(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return Fail(kBadIpv6);
            // A dot shows that the digits just read as hexadecimal begin a dotted IPv4 tail, so
            // the position goes back to read them again as decimal.
            p -= static_cast<size_t>(length);
            // The tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece > 6) return Fail(kBadIpv6);
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return Fail(kBadIpv6);
                }
                if (at(p) == -1 || !is_digit(static_cast<unsigned char>(at(p)))) return Fail(kBadIpv6);
                while (at(p) != -1 && is_digit(static_cast<unsigned char>(at(p)))) {
                    int number = at(p) - '0';
                    // A number that began with 0 takes no further digit, so "01" is refused and
                    // not read as octal.
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return Fail(kBadIpv6);
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return Fail(kBadIpv6);
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return Fail(kBadIpv6);
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon needs something after it, so "1:" fails here; in "1::" the second
            // colon is handled at the top of the loop.
            if (at(p) == -1) return Fail(kBadIpv6);
        } else if (at(p) != -1) {
            return Fail(kBadIpv6);
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the pieces written after the "::" to the end of the address, the last one first,
        // while zeros take their places. For "::1", `compress` is 1 and `piece` 2, so one swap
        // takes the 1 from index 1 to index 7.
        int swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return Fail(kBadIpv6);
    }

    // Serialise: the first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
    // `best_len` starts at 1, so a lone zero is not shortened, and the strict comparison keeps the
    // first of two equal runs. 1:0:0:2:0:0:0:3 becomes 1:0:0:2::3.
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best) {
            // The piece before the run has already written its own colon; only a run at the very
            // start has to write both.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string h;
        std::uint16_t v = address[i];
        // Runs at least once, so that a zero piece outside the shortened run is written as "0".
        do {
            h.insert(h.begin(), kHex[v & 15]);
            v >>= 4;
        } while (v);
        out += h;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// --- Hosts ----------------------------------------------------------------------------------

std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
    bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    bool punycode_label = false;
    if (ascii) {
        // An ASCII name may still hold labels in their encoded "xn--" form; those go through
        // libidn2 as well instead of being passed on as written.
        for (auto label : split_dots(domain))
            if (label.size() >= 4 && utf8::ascii_lower(label.substr(0, 4)) == "xn--") punycode_label = true;
    }
    // The common plain name is only lowered and never reaches libidn2.
    if (ascii && !punycode_label) return utf8::ascii_lower(domain);
    platform::Handle<char, &idn2_free> encoded;
    // With IDN2_NONTRANSITIONAL a letter such as "ß" keeps its own encoding and is not turned into
    // "ss". The handle frees the returned string with idn2_free.
    int rc = idn2_to_ascii_8z(domain.c_str(), platform::out(encoded), IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK || !encoded) return Fail(kBadIdn);
    std::string result = utf8::ascii_lower(encoded.get());
    if (result.empty()) return Fail(kBadIdn);
    return result;
}

// Sorts a host into one of three forms: an IPv6 address in brackets, an opaque host for
// non-special schemes, which is only checked and encoded, or a domain, which may turn out to be an
// IPv4 address. An empty input gives an empty host, so a caller that needs one has to refuse it
// first.
std::expected<std::string, std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return Fail(kBadIpv6);
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (!special) {
        for (char c : input)
            if (is_forbidden_host_char(static_cast<unsigned char>(c))) return Fail(kBadDomainChar);
        return encode(input, in_c0_set);
    }
    // Escapes are decoded before the characters are checked, so "a%2Fb" becomes "a/b" and is
    // refused for its slash.
    std::string domain = utf8::lossy(percent_decode(input));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return ascii;
    for (char c : *ascii)
        if (is_forbidden_domain_char(static_cast<unsigned char>(c))) return Fail(kBadDomainChar);
    // Comes after the conversion to ASCII, so it judges the name in its final form.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

// --- Paths ----------------------------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || utf8::ascii_lower(s) == "%2e"; }
// A dot may be written as "%2e" in either case and still counts as a dot, which gives four
// spellings of "..".
bool is_double_dot(std::string_view s) {
    std::string l = utf8::ascii_lower(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}
// Takes exactly a letter and ":", or also the older "C|" spelling when `normalized_only` is false.
bool is_windows_drive_letter(std::string_view s, bool normalized_only) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// Splits a hierarchical path into segments with "." and ".." resolved, each percent-encoded.
std::vector<std::string> parse_path(std::string_view in, bool special, bool file) {
    std::vector<std::string> segments;
    // A backslash separates segments only for special schemes; elsewhere it is ordinary text.
    auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };
    size_t start = 0;
    while (true) {
        size_t end = start;
        while (end < in.size() && !is_sep(in[end])) ++end;
        std::string_view buffer = in.substr(start, end - start);
        bool at_end = end >= in.size();
        if (is_double_dot(buffer)) {
            // ".." never climbs above the drive of a file URL: "C:/.." gives "/C:/".
            bool keep_drive = file && segments.size() == 1 && is_windows_drive_letter(segments[0], true);
            if (!segments.empty() && !keep_drive) segments.pop_back();
            // A dot segment at the end leaves an empty segment behind, which keeps the closing
            // slash: "a/b/.." gives "/a/".
            if (at_end) segments.emplace_back();
        } else if (is_single_dot(buffer)) {
            if (at_end) segments.emplace_back();
        } else {
            std::string seg = encode(buffer, in_path_set);
            // Only the first segment of a file URL can be a drive, and "C|" is stored as "C:" so
            // that the check for ".." above recognises it.
            if (file && segments.empty() && is_windows_drive_letter(seg, false)) seg[1] = ':';
            // Empty input also gets here once and gives a single empty segment, which join_path
            // writes as "/".
            segments.push_back(std::move(seg));
        }
        if (at_end) break;
        start = end + 1;
    }
    return segments;
}

std::string join_path(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& s : segments) {
        out += '/';
        out += s;
    }
    return out;
}

// --- The parts of a URL, in the order parse() takes them ------------------------------------

bool is_path_separator(char c, bool special) { return c == '/' || (special && c == '\\'); }

// The input without its leading and trailing C0 controls and spaces, and without tabs and
// newlines anywhere.
std::string strip_ignored(std::string_view raw) {
    std::string text = utf8::lossy(raw);
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
    std::string input;
    for (size_t i = b; i < e; ++i)
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') input += text[i];
    return input;
}

// The length of the scheme that starts the input (a letter, then letters, digits, "+", "-" and
// "."), when a ":" ends it; nothing for a relative reference.
std::optional<size_t> scheme_length(std::string_view input) {
    if (input.empty() || !is_alpha(static_cast<unsigned char>(input[0]))) return std::nullopt;
    size_t p = 0;
    while (p < input.size() && (is_alpha(static_cast<unsigned char>(input[p])) || is_digit(static_cast<unsigned char>(input[p])) ||
                                input[p] == '+' || input[p] == '-' || input[p] == '.'))
        ++p;
    // Characters that could form a scheme are not enough without the colon: "example.com/x" has
    // none and counts as relative.
    if (p >= input.size() || input[p] != ':') return std::nullopt;
    return p;
}

// Takes "#fragment" off the end of `rest` into the URL, then "?query" off what is left; the
// query comes back as written, to be encoded last.
std::optional<std::string_view> split_off_query_and_fragment(std::string_view& rest, Url& url) {
    // The fragment has to go first, because a "?" after the "#" belongs to it: "a#b?c" has the
    // fragment "b?c" and no query.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = encode(rest.substr(hash + 1), in_fragment_set);
        rest = rest.substr(0, hash);
    }
    std::optional<std::string_view> raw_query;
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        raw_query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    return raw_query;
}

// Whether an authority follows the scheme; the slashes that announce it are taken off `rest`.
bool take_authority_marker(std::string_view& rest, bool special, bool file) {
    if (file) {
        if (rest.size() >= 2 && is_path_separator(rest[0], true) && is_path_separator(rest[1], true)) {
            rest.remove_prefix(2);
            return true;
        }
        return false;
    }
    if (special) {
        // Special schemes take any number of slashes (of either kind) before the authority.
        while (!rest.empty() && is_path_separator(rest.front(), true)) rest.remove_prefix(1);
        return true;
    }
    if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        rest.remove_prefix(2);
        return true;
    }
    return false;
}

// The host of a file URL ("" for none and for "localhost"). A Windows drive letter in its place
// ("file://C:/x") is the path's first segment instead: `rest` then views `drive_path`, "/C:/x".
std::expected<void, std::string> parse_file_host(std::string_view authority, std::string_view& rest,
                                                 std::string& drive_path, Url& url) {
    if (is_windows_drive_letter(authority, false)) {
        drive_path = "/" + std::string(authority) + std::string(rest);
        // From here on `rest` points into `drive_path`, so the caller has to keep that string
        // alive and unchanged for as long as it uses `rest`.
        rest = drive_path;
        url.host = "";
        return {};
    }
    // No user name or port is split off for a file URL; an "@" or ":" left in the authority makes
    // the host invalid.
    auto host = parse_host(authority, true);
    if (!host) return Fail(host.error());
    url.host = *host == "localhost" ? std::string() : *host;
    return {};
}

// The port of an authority; nothing when it is empty or the scheme's default.
std::expected<std::optional<std::uint16_t>, std::string> parse_port(std::string_view port_text,
                                                                     std::string_view scheme) {
    if (port_text.empty()) return std::nullopt;
    std::uint32_t port = 0;
    for (char c : port_text) {
        if (!is_digit(static_cast<unsigned char>(c))) return Fail(kBadPort);
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so the sum cannot overflow however long the text is. Leading
        // zeros do no harm: "00080" is 80.
        if (port > 65535) return Fail(kBadPort);
    }
    if (default_port(scheme) == static_cast<std::uint16_t>(port)) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// Where the port starts: the first ":" outside brackets.
size_t port_colon(std::string_view hostport) {
    // The colons of an IPv6 address are skipped: in "[::1]:80" the one before 80 is found.
    bool in_brackets = false;
    for (size_t i = 0; i < hostport.size(); ++i) {
        if (hostport[i] == '[') in_brackets = true;
        else if (hostport[i] == ']') in_brackets = false;
        else if (hostport[i] == ':' && !in_brackets) return i;
    }
    return std::string_view::npos;
}

// User name, password, host and port of an authority other than a file URL's.
std::expected<void, std::string> parse_server(std::string_view authority, Url& url, bool special) {
    std::string_view hostport = authority;
    // The last "@" ends the user part, so in "a@b@host" the host is "host" and the user name is
    // stored as "a%40b".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        hostport = authority.substr(at + 1);
        if (hostport.empty()) return Fail(kEmptyHost);
        size_t colon = userinfo.find(':');
        url.username = encode(userinfo.substr(0, colon), in_userinfo_set);
        // Only the first colon separates the two; later ones belong to the password and are
        // encoded as "%3A".
        if (colon != std::string_view::npos) url.password = encode(userinfo.substr(colon + 1), in_userinfo_set);
    }
    size_t colon = port_colon(hostport);
    std::string_view host_text = hostport.substr(0, colon);
    if (colon != std::string_view::npos && host_text.empty()) return Fail(kEmptyHost);
    if (host_text.empty() && special) return Fail(kEmptyHost);
    auto host = parse_host(host_text, special);
    if (!host) return Fail(host.error());
    url.host = *host;
    if (colon != std::string_view::npos) {
        auto port = parse_port(hostport.substr(colon + 1), url.scheme);
        if (!port) return Fail(port.error());
        url.port = *port;
    }
    return {};
}

// Takes the authority (up to the next path separator) off `rest` into the URL.
std::expected<void, std::string> parse_authority(std::string_view& rest, std::string& drive_path, Url& url, bool special,
                                                 bool file) {
    // Stops at a backslash too when the scheme is special, and leaves the separator in `rest` as
    // the start of the path.
    size_t end = 0;
    while (end < rest.size() && !is_path_separator(rest[end], special)) ++end;
    std::string_view authority = rest.substr(0, end);
    rest = rest.substr(end);
    if (file) return parse_file_host(authority, rest, drive_path, url);
    return parse_server(authority, url, special);
}

// The path from what follows the authority (or the scheme): opaque for a non-special URL
// without an authority whose rest does not start with "/", else hierarchical.
void set_path(Url& url, std::string_view rest, bool special, bool file, bool has_authority) {
    // "mailto:a@b" ends up here: its path is one piece of text, with no segments split and no dots
    // resolved.
    if (!special && !has_authority && (rest.empty() || rest.front() != '/')) {
        url.opaque_path = true;
        url.path = encode(rest, in_c0_set);
    } else if (special || !rest.empty()) {
        if (!rest.empty() && is_path_separator(rest.front(), special)) rest.remove_prefix(1);
        url.path = join_path(parse_path(rest, special, file));
    }
}

}  // namespace

// Compares exactly, so the scheme has to be in lower case, as parse() stores it.
bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::optional<std::uint16_t> default_port(std::string_view s) {
    if (s == "http" || s == "ws") return 80;
    if (s == "https" || s == "wss") return 443;
    if (s == "ftp") return 21;
    return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
        // Without a host, a path such as "//x" right after the scheme would read back as an
        // authority. "foo:/.//x" keeps it a path, and parsing removes the "." again.
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

// Gives the text "null" for a file URL, a non-special scheme or a missing host. A default port
// never shows, because parse_port has dropped it.
std::string Url::origin() const {
    if (!is_special() || scheme == "file" || !host) return "null";
    std::string out = scheme + "://" + *host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::expected<Url, std::string> parse(std::string_view raw) {
    // `rest` and the raw query are views into this string, so it has to outlive them.
    const std::string input = strip_ignored(raw);
    auto scheme_len = scheme_length(input);
    if (!scheme_len) return Fail(kNoBase);

    Url url;
    url.scheme = utf8::ascii_lower(std::string_view(input).substr(0, *scheme_len));
    std::string_view rest = std::string_view(input).substr(*scheme_len + 1);
    const bool special = url.is_special();
    const bool file = url.scheme == "file";

    // Query and fragment come off the end first: nothing before them depends on them.
    std::optional<std::string_view> raw_query = split_off_query_and_fragment(rest, url);

    const bool has_authority = take_authority_marker(rest, special, file);
    std::string drive_path;  // what `rest` points into once a file URL's drive letter moved there
    if (has_authority) {
        if (auto parsed = parse_authority(rest, drive_path, url, special, file); !parsed) return Fail(parsed.error());
    } else if (file) {
        url.host = "";
    }

    set_path(url, rest, special, file, has_authority);
    // The only difference between the two sets is the apostrophe, which becomes "%27" for special
    // schemes.
    if (raw_query) url.query = encode(*raw_query, special ? in_special_query_set : in_query_set);
    return url;
}

// Expects a host as parse() writes it, in lower case and with addresses in normal form. Other
// loopback spellings, such as the IPv4-mapped "[::ffff:7f00:1]", do not count.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // The parser writes an IPv4 host in dotted decimal; a domain that merely begins with "127."
    // holds a letter somewhere.
    return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Accepts an address for a request only when parse() takes it and the raw text holds nothing that
// two readers could understand differently. The checks run from the characters to the scheme,
// host, user part, path and finally the reach, and the first to fail gives the error text.
std::expected<Url, std::string> request_target(std::string_view text, Reach reach, UserPart user) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') return Fail(std::string(kBackslashInAddress));
        // The parser drops tabs and line breaks (and blanks at the ends) that another reader
        // would keep or stop at.
        if (c <= 0x20 || c == 0x7F) return Fail(std::string(kBlankInAddress));
    }
    auto parsed = parse(text);
    auto invalid = [](std::string_view why) { return Fail(std::string(kNotValidAddress) + " (" + std::string(why) + ")"); };
    if (!parsed) return invalid(parsed.error());
    if (parsed->scheme != "http" && parsed->scheme != "https") return Fail(std::string(kNotHttpAddress));
    if (!parsed->host || parsed->host->empty()) return invalid(kEmptyHost);
    // An "@" anywhere in the authority counts, even with nothing before it: the part before it
    // is a user name to one reader and the host to another. The authority starts after the
    // scheme's slashes, as many as there are (as the parser reads them).
    std::string_view after = text.substr(text.find(':') + 1);
    while (after.starts_with('/')) after.remove_prefix(1);
    const std::string_view authority = after.substr(0, after.find_first_of("/?#"));
    const bool user_part =
        !parsed->username.empty() || !parsed->password.empty() || authority.find('@') != std::string_view::npos;
    if (user_part && user == UserPart::refused) return Fail(std::string(kUserInAddress));
    std::string_view path = after.substr(authority.size());
    path = path.substr(0, path.find_first_of("?#"));
    // The raw path is searched because the parsed one has its dot segments resolved already. `at`
    // stands on a slash in each round: in "/a/../b" the segments "a" and then ".." are seen, and
    // the second is refused, as "%2e%2e" would be.
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at + 1), path.size());
        const std::string_view segment = path.substr(at + 1, end - at - 1);
        if (is_single_dot(segment) || is_double_dot(segment)) return Fail(std::string(kDotSegmentInAddress));
        at = end;
    }
    // Plain http passes everywhere with Reach::any and only to a loopback host with
    // Reach::https_or_loopback; with any other reach it is refused.
    const bool plain_allowed = reach == Reach::any || (reach == Reach::https_or_loopback && is_loopback_host(*parsed->host));
    if (parsed->scheme != "https" && !plain_allowed) return Fail(std::string(kNotHttpsAddress));
    return parsed;
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". An incomplete or invalid escape such as
// "%4" or "%zz" stays as written, and the result may hold bytes that are not valid UTF-8.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A space becomes "+", and so a real plus sign has to be escaped: "a b+c" gives "a+b%2Bc". Unlike
// encode_component, this keeps "*" and escapes "~".
std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string form_serialize(const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Each pair writes at least its "=", so `out` is empty only before the first pair, even
        // when names and values are empty.
        if (!out.empty()) out += '&';
        out += form_encode(name);
        out += '=';
        out += form_encode(value);
    }
    return out;
}

// Keeps only letters, digits and "-._~", and escapes the rest byte by byte. A space becomes "%20"
// here, so the result also fits in a path, where "+" would be a plain plus sign.
std::string encode_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string form_decode(std::string_view s) {
    // Plus signs are replaced before the escapes are decoded; the other way round, an escaped plus
    // would turn into a space. "a+b%2Bc" gives "a b+c".
    std::string plus(s);
    for (auto& c : plus)
        if (c == '+') c = ' ';
    return percent_decode(plus);
}

// Takes a query without its leading "?", which would otherwise become part of the first name.
// Pairs keep their order, and repeated names are all kept.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        // Splits before decoding, so an escaped "&" or "=" stays inside its name or value.
        const std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Doubled or trailing "&" gives no pair: "a=1&&b" gives "a" with "1" and "b" with an empty
        // value.
        if (piece.empty()) continue;
        // Only the first "=" separates, so "a=b=c" gives the name "a" and the value "b=c".
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) out.emplace_back(form_decode(piece), std::string());
        else out.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
    }
    return out;
}

}  // namespace qm::url

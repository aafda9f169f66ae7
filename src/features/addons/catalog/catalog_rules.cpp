/*
 * Checks single fields of a catalog document: versions, text, timestamps, digests, source links,
 * capabilities and request paths, plus the Ed25519 signature. Failures go through refuse(), which
 * throws, so a validator that returns has accepted its input; the helpers returning bool, optional
 * or a zero version leave the decision to their caller. Version reading is shared: read_triple
 * does the work, and the two public functions differ just in what they do with text that does not
 * read. The code keeps no state of its own between calls, so callers choose the order of checks
 * and thereby which refusal is reported first.
 */
#include "features/addons/catalog/catalog_rules.hpp"

#include <sodium.h>

#include <charconv>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/capability_records.hpp"
#include "features/addons/manifest_validation.hpp"

namespace qm::addons {
namespace {

// Marked noreturn so that callers can dereference an optional right after the check that refuses
// an empty one.
[[noreturn]] void refuse(std::string text) { throw AppError::invalid(std::move(text)); }

// Takes off one "+" because from_chars does not accept a plus sign itself. "+7" and "007" both
// give 7, while "++7", "-7", "" and "+" give nothing.
std::optional<std::uint64_t> parse_piece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Both conditions are needed: the error code catches a missing digit or a value beyond 64
    // bits, and the end pointer catches trailing characters, as in "3x", where from_chars succeeds
    // after reading the 3.
    if (ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

std::optional<VersionTriple> read_triple(std::string_view text) {
    // Text from the first "-" on is dropped unread, so "1.2.3-beta.4" and "1.2.3" give the same
    // triple and compare as equal. With no "-", find returns npos and substr keeps the whole text.
    std::string_view core = text.substr(0, text.find('-'));
    std::uint64_t parts[3];
    for (int i = 0; i < 3; ++i) {
        const auto dot = core.find('.');
        if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
        const auto piece = parse_piece(core.substr(0, dot));
        if (!piece) return std::nullopt;
        parts[i] = *piece;
        core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
    }
    return VersionTriple{parts[0], parts[1], parts[2]};
}

}  // namespace

VersionTriple parse_version_triple(std::string_view text) {
    const auto triple = read_triple(text);
    if (!triple) refuse(fmt::format("semantic version {} is invalid", text));
    return *triple;
}

// A text that does not read becomes indistinguishable from a real "0.0.0", so this suits ordering
// or display where refusing is not wanted, not validation.
VersionTriple version_triple_or_zero(std::string_view text) { return read_triple(text).value_or(VersionTriple{}); }

void validate_catalog_text(std::string_view label, std::string_view text, std::size_t max_bytes) {
    // The UTF-8 test comes before the trim and the loop below, so both work on well-formed text.
    // Surrounding white space is found by comparing sizes: if trimming shortens the text, it is
    // refused.
    bool valid = !text.empty() && text.size() <= max_bytes && utf8::is_valid(text) &&
                 utf8::trim_white_space(text).size() == text.size();
    // Decodes whole code points instead of testing bytes, because bytes 0x80 to 0x9F also occur
    // inside ordinary characters: "É" is C3 89 and must pass, whereas U+0089 is a control
    // character and must not. Stepping by the decoded length keeps i on a character boundary.
    for (std::size_t i = 0; valid && i < text.size();) {
        const auto cp = utf8::decode_at(text, i);
        if (!cp) break;
        valid = cp->value >= 0x20 && !(cp->value >= 0x7F && cp->value <= 0x9F);
        i += cp->length;
    }
    if (!valid) refuse(fmt::format("catalog {} is invalid", label));
}

time_text::UtcTime parse_catalog_timestamp(std::string_view label, std::string_view text) {
    const auto time = time_text::parse_rfc3339(text);
    if (!time) refuse(fmt::format("catalog {} timestamp is invalid", label));
    return *time;
}

// Upper-case digits are refused because digests are compared as text elsewhere, and the same
// digest in another case would count as different.
bool is_lowercase_sha256(std::string_view text) {
    return text.size() == 64 &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void validate_catalog_sha256(std::string_view text) {
    if (!is_lowercase_sha256(text)) refuse("catalog SHA-256 digest must be lowercase hexadecimal");
}

std::string catalog_sha256_hex(std::string_view bytes) { return digest::sha256_hex(bytes); }

// Equal bounds are allowed and mean a single supported version. The bounds compare as triples, so
// a suffix after "-" has no influence on which is larger.
void validate_catalog_compatibility(const addons::WebsiteCompatibility& compatibility) {
    const VersionTriple minimum = parse_version_triple(compatibility.minimum_qvx_version);
    const VersionTriple maximum = parse_version_triple(compatibility.maximum_qvx_version);
    if (maximum < minimum) refuse("catalog package minimum QVX version exceeds its maximum");
}

void validate_catalog_source(const addons::WebsiteSource& source) {
    const auto parsed = url::parse(source.url);
    if (!parsed) refuse("catalog source repository URL is invalid");
    const std::string_view path = parsed->path;
    // A path made up of slashes alone, such as "/" or "//", names no repository and counts as
    // having no path.
    const auto first = path.find_first_not_of('/');
    const bool has_path = first != std::string_view::npos;
    // The two accepted lengths are those of full SHA-1 and SHA-256 commit ids in hexadecimal. A
    // branch name, a tag or a shortened id therefore fails, which keeps the source tied to one
    // fixed revision.
    const bool revision_ok = (source.revision.size() == 40 || source.revision.size() == 64) &&
                             source.revision.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (parsed->scheme != "https" || !parsed->username.empty() || !parsed->password.empty() || parsed->query ||
        parsed->fragment || !parsed->host || parsed->host->empty() || !has_path || !revision_ok)
        refuse(
            "catalog source must use a credential-free HTTPS repository URL and immutable lowercase hexadecimal "
            "revision");
    // validate_repository_path yields a value that tests true when it objects to the path. An
    // absent path is checked as ".", the same default that parse_catalog_payload stores for the
    // package.
    if (validate_repository_path(source.path.value_or(".")))
        refuse("catalog source path must be a normalized safe repository-relative path or .");
}

void validate_entry_visibility(std::string_view audience, std::string_view visibility) {
    const bool ok = visibility == "public" || (audience == "private" && visibility == "private");
    if (!ok) refuse("extension catalog entry visibility does not match its audience");
}

CapabilityRequest parse_catalog_capability(const addons::WebsiteCatalogCapability& capability) {
    const auto& def = records::keyword_def<CapabilityId>;
    CapabilityRequest out;
    bool known = false;
    // def.texts and def.values run in parallel: the index of the matching name selects the id.
    for (std::size_t i = 0; i < def.texts.size(); ++i)
        if (def.texts[i] == capability.name) {
            out.id = def.values[i];
            known = true;
        }
    if (!known) refuse(fmt::format("unknown extension capability {}", capability.name));
    const auto& config = capability.configuration;
    // A configuration that is not an object adds nothing, and the request keeps its default flag
    // and empty scopes. A "required" that is not a boolean, or "scopes" that is not an array, is
    // likewise passed over; a non-string element inside a scopes array refuses the capability.
    if (config.is_object()) {
        if (auto it = config.find("required"); it != config.end() && it->is_boolean()) out.required = it->get<bool>();
        if (auto it = config.find("scopes"); it != config.end() && it->is_array())
            for (const auto& scope : *it) {
                if (!scope.is_string()) refuse("capability scope must be a string");
                out.scopes.push_back(scope.get<std::string>());
            }
    }
    return out;
}

std::vector<CapabilityRequest> validate_catalog_capabilities(
    std::span<const addons::WebsiteCatalogCapability> capabilities) {
    // The count is checked before the reserve and the conversion, so an oversized list costs
    // neither.
    if (capabilities.size() > 64) refuse("catalog package requests too many capabilities");
    std::vector<CapabilityRequest> out;
    out.reserve(capabilities.size());
    for (const auto& capability : capabilities) out.push_back(parse_catalog_capability(capability));
    return out;
}

bool ed25519_verify_strict(std::string_view public_key, std::string_view signature, std::string_view message) {
    // libsodium takes bare pointers and reads fixed lengths from them, so the sizes must be right
    // before the casts below. A wrong size is reported as false, not as an exception.
    if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
    // sodium_init may be called repeatedly; it returns 1 when the library is already set up, so
    // just a negative result is a failure.
    if (sodium_init() < 0) return false;
    // libsodium refuses a non-reduced scalar, a small-order R and a small-order or non-canonical
    // key; the explicit key check keeps that true whatever it is built with.
    const auto* key = reinterpret_cast<const unsigned char*>(public_key.data());
    if (crypto_core_ed25519_is_valid_point(key) != 1) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key) == 0;
}

void verify_ed25519_signature(std::string_view public_key, std::string_view signature_text, std::string_view message) {
    const auto signature = base64::decode(signature_text);
    if (!signature) refuse("catalog Ed25519 signature is not strict base64");
    // Tested here, although ed25519_verify_strict tests it too, so that a wrong length gets its
    // own message. A key of the wrong size has no such message and ends in the general
    // verification failure.
    if (signature->size() != crypto_sign_BYTES) refuse("catalog Ed25519 signature must contain 64 bytes");
    if (!ed25519_verify_strict(public_key, *signature, message)) refuse("catalog Ed25519 signature verification failed");
}

void validate_extension_request_target(std::string_view target) {
    // Whole-string comparison: a trailing slash or an added query string makes the target a
    // different one and it is refused.
    if (target == "/api/v1/extensions/catalog/public" || target == "/api/v1/account/extensions/catalog") return;
    constexpr std::string_view kPackages = "/api/v1/account/extensions/packages/";
    if (target.starts_with(kPackages)) {
        const std::string_view rest = target.substr(kPackages.size());
        // The length is settled first, so the loop runs over exactly 36 characters: hyphens at
        // offsets 8, 13, 18 and 23, and lower-case hexadecimal digits elsewhere. The version and
        // variant digits of the UUID are not examined.
        bool canonical = rest.size() == 36;
        for (std::size_t i = 0; canonical && i < rest.size(); ++i) {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            const char c = rest[i];
            canonical = hyphen ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        }
        if (!canonical) refuse("extension package request target is invalid");
        return;
    }
    refuse("extension resource request target is not allowed");
}

}  // namespace qm::addons

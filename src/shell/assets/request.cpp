// Turning one request of the web view into a file of the table.
#include <array>

#include "shell/assets/front_end_assets.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::assets {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// Only a dot after the last slash starts an extension: "x/app.js" gives "js", while "a.b/c" gives
// none. The comparison is case-sensitive, so "JS" is not found. An empty result sends
// answer_request on to sniffed_type.
std::string_view extension_type(std::string_view name) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    const std::string_view ext = name.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"wasm", "application/wasm"},
        {"ico", "image/x-icon"},
        {"map", "application/json"},
        {"txt", "text/plain"},
    }};
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return {};
}

// The fallback for names whose extension is absent or not in the table. It looks only at the
// leading bytes.
std::string_view sniffed_type(const std::vector<std::uint8_t>& b) {
    const auto starts = [&](std::string_view magic, std::size_t at = 0) {
        // The length is tested before a byte is read, so an empty or short body matches nothing
        // and ends up as the general binary type.
        if (b.size() < at + magic.size()) return false;
        // The magic is cast to unsigned char because a plain char may be signed: 0x89 would then
        // compare as a negative number and never equal the stored byte.
        for (std::size_t i = 0; i < magic.size(); ++i)
            if (b[at + i] != static_cast<unsigned char>(magic[i])) return false;
        return true;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    // RIFF is a container that other formats share, so the form name at offset 8 must match too.
    // Bytes 4 to 7 hold a length and are skipped.
    if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
    return "application/octet-stream";
}

// The name serves for lookup only; the text, which begins with the name as configured, is what
// goes into the result.
struct Directive {
    std::string name;  // lower case
    std::string text;  // trimmed, as configured
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool has_self(std::string_view directive_text) {
    // Skip the directive name, then compare each source; keywords are case-insensitive.
    std::size_t i = 0;
    bool first = true;
    while (i < directive_text.size()) {
        while (i < directive_text.size() && is_space(directive_text[i])) ++i;
        std::size_t j = i;
        while (j < directive_text.size() && !is_space(directive_text[j])) ++j;
        if (j > i) {
            // The quotes belong to the keyword: "script-src 'Self'" counts, a bare self does not.
            if (!first && utf8::ascii_lower(directive_text.substr(i, j - i)) == "'self'") return true;
            first = false;
        }
        i = j;
    }
    return false;
}

}  // namespace

// Splits the policy at ";", extends the two directives and joins all of them again in their old
// order. With one script hash H, "img-src a;script-src b" becomes "img-src a; script-src b 'self'
// H".
std::string policy_with_hashes(std::string_view configured_policy, const std::vector<PolicyHash>& hashes) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    // The bound is inclusive so that an empty last piece is still a valid substr. With end at
    // size(), the next start is size() + 1 and the loop ends.
    while (start <= configured_policy.size()) {
        std::size_t end = configured_policy.find(';', start);
        if (end == std::string_view::npos) end = configured_policy.size();
        const std::string_view text = trim(configured_policy.substr(start, end - start));
        // Pieces left blank by ";;" or a closing ";" are dropped here, so the joined text has no
        // empty directives.
        if (!text.empty()) {
            std::size_t name_end = 0;
            while (name_end < text.size() && !is_space(text[name_end])) ++name_end;
            directives.push_back({utf8::ascii_lower(text.substr(0, name_end)), std::string(text)});
        }
        start = end + 1;
    }

    const auto extend = [&](std::string_view name, HashKind kind) {
        std::string added;
        for (const PolicyHash& h : hashes) {
            if (h.kind != kind) continue;
            added.push_back(' ');
            added.append(h.source);
        }
        // With no hash of this kind the directive stays as it is. Creating one anyway would stop
        // the browser from falling back to default-src for that kind.
        if (added.empty()) return;
        Directive* target = nullptr;
        for (Directive& d : directives)
            if (d.name == name) {
                target = &d;  // the first occurrence is the one that takes effect
                break;
            }
        if (!target) {
            directives.push_back({std::string(name), std::string(name)});
            // Taken after the push_back, which may move the vector's elements.
            target = &directives.back();
        }
        if (!has_self(target->text)) target->text.append(" 'self'");
        target->text.append(added);
    };
    extend("script-src", HashKind::Script);
    extend("style-src", HashKind::Style);

    std::string out;
    for (const Directive& d : directives) {
        if (!out.empty()) out.append("; ");
        out.append(d.text);
    }
    return out;
}

// Finds a file by trying names in turn. "/settings/?x=1" is cut to "/settings", then tried as
// "settings", "settings.html", "settings/index.html" and at last "index.html".
AssetResponse answer_request(const FrontEndAssets& assets, std::string_view path, std::string_view configured_policy) {
    // Cut before decoding, so an escaped "%3F" or "%23" stays part of the file name instead of
    // ending it.
    const std::size_t cut = path.find_first_of("?#");
    if (cut != std::string_view::npos) path = path.substr(0, cut);
    // A request for "/" becomes empty here and so reaches the index.html case below.
    if (path.ends_with('/')) path.remove_suffix(1);

    std::string decoded = utf8::lossy(url::percent_decode(path));
    if (decoded.empty()) {
        decoded = "index.html";
    } else if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }

    AssetResponse response;
    // The order decides the answer: an exact name wins over a page of the same name, and an
    // unknown path gets the front page instead of an error.
    const std::array<std::string, 4> candidates{decoded, decoded + ".html", decoded + "/index.html", "index.html"};
    for (const std::string& name : candidates) {
        if (auto bytes = assets.asset_bytes(name)) {
            response.body = std::move(*bytes);
            response.served_name = name;
            break;
        }
    }
    // The table always holds "/index.html"; a table without it answers an empty body.

    if (ends_with(response.served_name, ".html"))
        response.policy = policy_with_hashes(configured_policy, assets.page_policy_hashes(response.served_name));

    // The type follows the name that was found, not the one requested: "settings" served from
    // "settings.html" is text/html.
    const std::string_view by_name = extension_type(response.served_name);
    response.content_type = std::string(by_name.empty() ? sniffed_type(response.body) : by_name);
    return response;
}

}  // namespace qm::assets

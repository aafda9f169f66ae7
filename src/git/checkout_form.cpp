/*
 * Works out what bytes git would write for a blob at checkout, and brings work-tree bytes closer
 * to the form git compares or stores. For a checkout, attributes and settings are reduced to one
 * Action, which says whether CRLF is wanted, and byte counts then decide whether the content
 * qualifies. The other direction converts a named encoding to UTF-8 through iconv or collapses
 * ident keywords. The functions keep no state between calls, and those that cannot or need not
 * convert hand the input back as a copy or return nothing.
 */
#include "git/checkout_form.hpp"

#include <iconv.h>
#include <strings.h>

#include <cerrno>

namespace qm::git {

namespace {

// What a path's line endings become, as git decides it from its attributes and settings.
enum class Action { undefined, binary, text, text_input, text_crlf, automatic, auto_input, auto_crlf };

// Serves both the `text` attribute and the older `crlf` one, which share these states. The
// undefined result matters: it lets action_of go on to the next source.
Action from_text_attribute(const std::string& state) {
    if (state == "set") return Action::text;
    if (state == "unset") return Action::binary;
    if (state == "input") return Action::text_input;
    if (state == "auto") return Action::automatic;
    return Action::undefined;  // unspecified, or a value git does not know
}

// core.autocrlf outranks core.eol: with autocrlf "input" and eol "crlf" the answer is still LF.
bool eol_is_crlf(const LineEndingSettings& s) {
    using A = LineEndingSettings::AutoCrlf;
    if (s.auto_crlf == A::on) return true;
    if (s.auto_crlf == A::input) return false;
    return s.eol == LineEndingSettings::Eol::crlf;  // native is LF here
}

// Sources are asked in order: `text`, then `crlf`, then `eol`, then the settings. An unset `text`
// ends in binary whatever `eol` says. With `text` unspecified, eol=crlf gives text_crlf, which
// skips text detection; with text=auto it gives auto_crlf, which keeps it. A plain automatic may
// be returned, and writes_crlf settles that from the settings.
Action action_of(const CheckoutAttributes& a, const LineEndingSettings& s) {
    Action action = from_text_attribute(a.text);
    if (action == Action::undefined) action = from_text_attribute(a.crlf);
    if (action != Action::binary) {
        const bool lf = a.eol == "lf", crlf = a.eol == "crlf";
        if (action == Action::automatic && lf) action = Action::auto_input;
        else if (action == Action::automatic && crlf) action = Action::auto_crlf;
        else if (lf) action = Action::text_input;
        else if (crlf) action = Action::text_crlf;
    }
    using A = LineEndingSettings::AutoCrlf;
    if (action == Action::text) action = eol_is_crlf(s) ? Action::text_crlf : Action::text_input;
    if (action == Action::undefined) {
        // With no attribute and autocrlf off the file is left alone, so core.eol by itself
        // converts nothing.
        if (s.auto_crlf == A::off) action = Action::binary;
        else if (s.auto_crlf == A::on) action = Action::auto_crlf;
        else action = Action::auto_input;
    }
    return action;
}

bool writes_crlf(Action action, const LineEndingSettings& s) {
    switch (action) {
    case Action::text_crlf:
    case Action::auto_crlf: return true;
    case Action::text:
    case Action::automatic: return eol_is_crlf(s);
    default: return false;
    }
}

// A CRLF pair counts once, in crlf, and in neither lone count: "a\r\nb\n" gives crlf 1, lone_lf 1,
// printable 2. Line-ending bytes are in neither printable nor nonprintable.
struct TextStats {
    std::size_t nul = 0, lone_cr = 0, lone_lf = 0, crlf = 0, printable = 0, nonprintable = 0;
};

TextStats stats_of(std::string_view b) {
    TextStats st;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c == '\r') {
            if (i + 1 < b.size() && b[i + 1] == '\n') {
                ++st.crlf;
                ++i;
            } else {
                ++st.lone_cr;
            }
        } else if (c == '\n') {
            ++st.lone_lf;
        } else if (c == 127) {
            ++st.nonprintable;
        } else if (c < 32) {
            // Backspace, tab, escape and form feed read as text.
            if (c == '\b' || c == '\t' || c == 033 || c == 014) {
                ++st.printable;
            } else {
                if (c == 0) ++st.nul;
                ++st.nonprintable;
            }
        } else {
            // Bytes of 128 and above land here too, so UTF-8 or Latin-1 text does not read as
            // binary.
            ++st.printable;
        }
    }
    // A file ending in the old end-of-file mark (^Z) does not count it against being text.
    if (!b.empty() && b.back() == '\032') --st.nonprintable;
    return st;
}

// One nonprintable byte is allowed for each full 128 printable ones: with 128 printable and 1
// nonprintable, 1 < 1 is false and the data is text; with 127 it is 0 < 1, binary. A single NUL or
// lone CR is enough by itself.
bool looks_binary(const TextStats& st) { return st.lone_cr || st.nul || (st.printable >> 7) < st.nonprintable; }

}  // namespace

std::optional<LineEndingSettings> line_ending_settings(const std::optional<std::string>& auto_crlf,
                                                       std::optional<bool> auto_crlf_bool,
                                                       const std::optional<std::string>& eol) {
    auto same = [](const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; };
    LineEndingSettings s;
    if (auto_crlf) {
        // "input" is tested before the boolean because it is not one: "Input" without a boolean is
        // accepted, while another value without one makes the whole result empty.
        if (same(*auto_crlf, "input")) s.auto_crlf = LineEndingSettings::AutoCrlf::input;
        else if (!auto_crlf_bool) return std::nullopt;
        else s.auto_crlf = *auto_crlf_bool ? LineEndingSettings::AutoCrlf::on : LineEndingSettings::AutoCrlf::off;
    }
    if (eol) {
        if (same(*eol, "lf")) s.eol = LineEndingSettings::Eol::lf;
        else if (same(*eol, "crlf")) s.eol = LineEndingSettings::Eol::crlf;
        else if (same(*eol, "native")) s.eol = LineEndingSettings::Eol::native;
    }
    return s;
}

std::optional<std::string> checkout_form(std::string_view blob, const CheckoutAttributes& attributes,
                                         const LineEndingSettings& settings) {
    // A driver named "set" or "unset" reads like a plain state: any filter or encoding named at
    // all is left to git, and so is an ident keyword git would expand ("$Id" starts each).
    if (attributes.filter != "unspecified" || attributes.working_tree_encoding != "unspecified") return std::nullopt;
    if (attributes.ident == "set" && blob.find("$Id") != std::string_view::npos) return std::nullopt;
    std::string bytes(blob);

    const Action action = action_of(attributes, settings);
    // Where no CRLF is wanted the blob goes out unchanged; CRLFs it already holds are not turned
    // back into LF.
    if (bytes.empty() || !writes_crlf(action, settings)) return bytes;
    const TextStats st = stats_of(bytes);
    if (!st.lone_lf) return bytes;
    // Only the detecting actions look at the content. "a\r\nb\n" stays as it is under auto_crlf,
    // but under text_crlf it becomes "a\r\nb\r\n".
    if (action == Action::automatic || action == Action::auto_input || action == Action::auto_crlf) {
        // Left as it is where it already holds CRs, or reads as binary.
        if (st.lone_cr || st.crlf || looks_binary(st)) return bytes;
    }
    std::string out;
    // The exact final size: one CR is added for each lone LF.
    out.reserve(bytes.size() + st.lone_lf);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // An LF that already follows a CR gets no second one; the test for i == 0 keeps the look
        // back inside the string.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
        out += bytes[i];
    }
    return out;
}

namespace {

// Whether two names are the same UTF encoding, git's way: "UTF" in any letter case, a dash or
// none, then the rest in any letter case ("utf8" is "UTF-8").
bool same_utf_encoding(std::string_view a, std::string_view b) {
    // Gives what follows "utf" and an optional dash: "8" for both "UTF-8" and "utf8", nothing for
    // "latin1". Two names that are both outside the UTF family therefore never match, even when
    // equal.
    auto rest = [](std::string_view n) -> std::optional<std::string_view> {
        if (n.size() < 3 || ::strncasecmp(n.data(), "utf", 3) != 0) return std::nullopt;
        n.remove_prefix(3);
        if (!n.empty() && n.front() == '-') n.remove_prefix(1);
        return n;
    };
    const auto ra = rest(a), rb = rest(b);
    return ra && rb && ra->size() == rb->size() && ::strncasecmp(ra->data(), rb->data(), ra->size()) == 0;
}

bool starts_with_bytes(std::string_view data, std::string_view mark) { return data.substr(0, mark.size()) == mark; }

// The lengths are spelled out because the UTF-32 marks hold zero bytes. The UTF-32 little-endian
// mark begins with the UTF-16 one, so FF FE 00 00 matches both, and the encoding's name decides
// which match counts.
constexpr std::string_view kUtf16Be{"\xfe\xff", 2}, kUtf16Le{"\xff\xfe", 2};
constexpr std::string_view kUtf32Be{"\0\0\xfe\xff", 4}, kUtf32Le{"\xff\xfe\0\0", 4};

// The names git tries again where iconv knows the one given by no other spelling.
std::string fallback_name(std::string_view name) {
    if (same_utf_encoding(name, "UTF-8")) return "UTF-8";
    if (name.size() == 7 && ::strncasecmp(name.data(), "latin-1", 7) == 0) return "ISO-8859-1";
    return std::string(name);
}

// Converts to UTF-8 in a buffer that doubles whenever iconv reports E2BIG. The result is all or
// nothing: a failure drops what was already written.
std::optional<std::string> through_iconv(std::string_view bytes, std::string_view from) {
    iconv_t conv = ::iconv_open("UTF-8", std::string(from).c_str());
    if (conv == reinterpret_cast<iconv_t>(-1)) conv = ::iconv_open("UTF-8", fallback_name(from).c_str());
    if (conv == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // The added 16 keeps the buffer from being empty, so doubling always makes room.
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size(), done = 0;
    bool ok = true;
    while (in_left > 0) {
        // Taken anew on each round, since a resize may move the buffer.
        char* to = out.data() + done;
        std::size_t room = out.size() - done;
        const std::size_t rc = ::iconv(conv, &in, &in_left, &to, &room);
        // Recorded before the error is looked at: on E2BIG iconv has already written part of the
        // output and moved `in` forward, and the next round goes on from there.
        done = out.size() - room;
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno != E2BIG) {
            ok = false;  // bytes that do not convert, or a character cut off at the end
            break;
        }
        out.resize(out.size() * 2);
    }
    // What the encoding holds back to the end (a shift state) is written out too.
    for (; ok;) {
        char* to = out.data() + done;
        std::size_t room = out.size() - done;
        if (::iconv(conv, nullptr, nullptr, &to, &room) != static_cast<std::size_t>(-1)) {
            done = out.size() - room;
            break;
        }
        if (errno != E2BIG) ok = false;
        else out.resize(out.size() * 2);
    }
    ::iconv_close(conv);
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}

}  // namespace

std::string encoded_file_text(std::string_view bytes, std::string_view encoding) {
    if (encoding.empty() || bytes.empty() || same_utf_encoding(encoding, "UTF-8")) return std::string(bytes);
    const bool utf16_bom = starts_with_bytes(bytes, kUtf16Be) || starts_with_bytes(bytes, kUtf16Le);
    const bool utf32_bom = starts_with_bytes(bytes, kUtf32Be) || starts_with_bytes(bytes, kUtf32Le);
    // A name without a byte order relies on the mark, while a -BE or -LE name already states the
    // order. A file starting FF FE is converted under "UTF-16" but returned unchanged under
    // "UTF-16LE".
    if (((same_utf_encoding(encoding, "UTF-16BE") || same_utf_encoding(encoding, "UTF-16LE")) && utf16_bom) ||
        ((same_utf_encoding(encoding, "UTF-32BE") || same_utf_encoding(encoding, "UTF-32LE")) && utf32_bom) ||
        (same_utf_encoding(encoding, "UTF-16") && !utf16_bom) || (same_utf_encoding(encoding, "UTF-32") && !utf32_bom))
        return std::string(bytes);
    std::optional<std::string> text = through_iconv(bytes, encoding);
    return text ? std::move(*text) : std::string(bytes);
}

bool index_blob_keeps_crlf(std::string_view index_blob) {
    // Without a CR there can be no CRLF, so the counting pass is skipped.
    if (index_blob.find('\r') == std::string_view::npos) return false;
    const TextStats st = stats_of(index_blob);
    // One lone CR beside the CRLFs makes looks_binary true, so "a\r\nb\rc" gives false.
    return st.crlf && !looks_binary(st);
}

// Copies up to and including each "$", then looks at what follows. In "x $Id: abc $ y" the copy
// holds "x $", "Id$" is added, reading resumes after the closing "$", and the result is "x $Id$
// y". An already collapsed "$Id$" does not match "Id:" and is copied as it is.
std::string ident_collapsed(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t dollar = bytes.find('$', at);
        if (dollar == std::string_view::npos) break;
        out.append(bytes, at, dollar + 1 - at);
        at = dollar + 1;
        const std::string_view rest = bytes.substr(at);
        if (rest.size() <= 3 || rest.substr(0, 3) != "Id:") continue;
        const std::size_t close = rest.find('$', 3);
        // No "$" is left, so nothing further can be collapsed; the remainder is appended after the
        // loop.
        if (close == std::string_view::npos) break;
        // Reading goes on right after the opening "$", so the "$" found beyond the line break may
        // open a keyword of its own: "$Id: a\n$Id: b$" becomes "$Id: a\n$Id$".
        if (rest.substr(3, close - 3).find('\n') != std::string_view::npos) continue;
        out += "Id$";
        at += close + 1;
    }
    out.append(bytes, at, std::string_view::npos);
    return out;
}

}  // namespace qm::git

#include "git/checkout_form.hpp"

#include <strings.h>

namespace qm::git {

namespace {

// What a path's line endings become, as git decides it from its attributes and settings.
enum class Action { undefined, binary, text, text_input, text_crlf, automatic, auto_input, auto_crlf };

Action from_text_attribute(const std::string& state) {
    if (state == "set") return Action::text;
    if (state == "unset") return Action::binary;
    if (state == "input") return Action::text_input;
    if (state == "auto") return Action::automatic;
    return Action::undefined;  // unspecified, or a value git does not know
}

bool eol_is_crlf(const LineEndingSettings& s) {
    using A = LineEndingSettings::AutoCrlf;
    if (s.auto_crlf == A::on) return true;
    if (s.auto_crlf == A::input) return false;
    return s.eol == LineEndingSettings::Eol::crlf;  // native is LF here
}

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
            ++st.printable;
        }
    }
    // A file ending in the old end-of-file mark (^Z) does not count it against being text.
    if (!b.empty() && b.back() == '\032') --st.nonprintable;
    return st;
}

bool looks_binary(const TextStats& st) { return st.lone_cr || st.nul || (st.printable >> 7) < st.nonprintable; }

}  // namespace

std::optional<LineEndingSettings> line_ending_settings(const std::optional<std::string>& auto_crlf,
                                                       std::optional<bool> auto_crlf_bool,
                                                       const std::optional<std::string>& eol) {
    auto same = [](const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; };
    LineEndingSettings s;
    if (auto_crlf) {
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
    if (bytes.empty() || !writes_crlf(action, settings)) return bytes;
    const TextStats st = stats_of(bytes);
    if (!st.lone_lf) return bytes;
    if (action == Action::automatic || action == Action::auto_input || action == Action::auto_crlf) {
        // Left as it is where it already holds CRs, or reads as binary.
        if (st.lone_cr || st.crlf || looks_binary(st)) return bytes;
    }
    std::string out;
    out.reserve(bytes.size() + st.lone_lf);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
        out += bytes[i];
    }
    return out;
}

}  // namespace qm::git

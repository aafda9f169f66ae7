#include "core/platform/text_case.hpp"

#include <dlfcn.h>
#include <glib.h>

#include <string>
#include <vector>

#include "core/platform/panic.hpp"
#include "core/platform/utf8.hpp"

namespace qm::utf8 {
namespace {

// GLib's character tables, opened on the first question about a letter's case: most one-command
// processes never ask one, and loading GLib at every start cost them its symbols and pages. The
// window has it loaded already, so there the opening only finds it.
struct Glib {
    decltype(&::g_unichar_isupper) unichar_isupper;
    decltype(&::g_unichar_islower) unichar_islower;
    decltype(&::g_unichar_istitle) unichar_istitle;
    decltype(&::g_unichar_isalpha) unichar_isalpha;
    decltype(&::g_unichar_type) unichar_type;
    decltype(&::g_unichar_tolower) unichar_tolower;
    decltype(&::g_utf8_strup) utf8_strup;
    decltype(&::g_free) free;
};

template <class Fn>
void bind(void* library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(::dlsym(library, name));
    if (!slot) panic::panic(std::string("libglib-2.0.so.0 has no function ") + name);
}

const Glib& glib() {
    static const Glib table = [] {
        void* library = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!library) {
            const char* why = ::dlerror();
            panic::panic(std::string("cannot load libglib-2.0.so.0: ") + (why ? why : "unknown error"));
        }
        Glib t{};
        bind(library, "g_unichar_isupper", t.unichar_isupper);
        bind(library, "g_unichar_islower", t.unichar_islower);
        bind(library, "g_unichar_istitle", t.unichar_istitle);
        bind(library, "g_unichar_isalpha", t.unichar_isalpha);
        bind(library, "g_unichar_type", t.unichar_type);
        bind(library, "g_unichar_tolower", t.unichar_tolower);
        bind(library, "g_utf8_strup", t.utf8_strup);
        bind(library, "g_free", t.free);
        return t;
    }();
    return table;
}

bool is_cased(gunichar c) {
    const Glib& g = glib();
    return g.unichar_isupper(c) || g.unichar_islower(c) || g.unichar_istitle(c);
}

// Characters that are skipped when looking for the letters around a sigma: marks, format and
// modifier characters, and the punctuation that can stand inside a word.
bool is_case_ignorable(gunichar c) {
    switch (glib().unichar_type(c)) {
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
        case G_UNICODE_FORMAT:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_MODIFIER_SYMBOL: return true;
        default: break;
    }
    return c == '\'' || c == '.' || c == ':' || c == 0x00B7 || c == 0x2018 || c == 0x2019 || c == 0x2024 ||
           c == 0x2027 || c == 0x00AD;
}

struct Decoded {
    char32_t cp;
    std::size_t at;
    std::size_t len;
    bool valid;
};

}  // namespace

std::string to_lower(std::string_view s) {
    std::vector<Decoded> chars;
    chars.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (auto d = decode_at(s, i)) {
            chars.push_back({d->value, i, d->length, true});
            i += d->length;
        } else {
            chars.push_back({0, i, 1, false});
            ++i;
        }
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const Decoded& c = chars[k];
        if (!c.valid) {
            out += s[c.at];
        } else if (c.cp < 0x80) {
            out += static_cast<char>(c.cp >= 'A' && c.cp <= 'Z' ? c.cp + ('a' - 'A') : c.cp);
        } else if (c.cp == 0x0130) {
            out += "i\xCC\x87";  // LATIN CAPITAL LETTER I WITH DOT ABOVE: i and a combining dot
        } else if (c.cp == 0x03A3) {
            // Final when a cased letter comes before it and none after it (ignorables skipped).
            auto cased_at = [&](std::size_t j) { return chars[j].valid && is_cased(chars[j].cp); };
            auto ignorable_at = [&](std::size_t j) { return chars[j].valid && is_case_ignorable(chars[j].cp); };
            bool before = false;
            for (std::size_t j = k; j-- > 0;) {
                if (ignorable_at(j)) continue;
                before = cased_at(j);
                break;
            }
            bool after = false;
            for (std::size_t j = k + 1; j < chars.size(); ++j) {
                if (ignorable_at(j)) continue;
                after = cased_at(j);
                break;
            }
            append(out, before && !after ? U'\u03C2' : U'\u03C3');
        } else {
            append(out, static_cast<char32_t>(glib().unichar_tolower(c.cp)));
        }
    }
    return out;
}

std::string to_upper(std::string_view text) {
    if (!is_valid(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    gchar* raised = glib().utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string out(raised ? raised : "");
    glib().free(raised);
    return out;
}

bool is_uppercase(char32_t c) { return glib().unichar_isupper(c); }
bool is_lowercase(char32_t c) { return glib().unichar_islower(c); }
bool is_alphabetic(char32_t c) { return glib().unichar_isalpha(c) || glib().unichar_type(c) == G_UNICODE_LETTER_NUMBER; }

bool is_numeric(char32_t c) {
    switch (glib().unichar_type(c)) {
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER: return true;
        default: return false;
    }
}

}  // namespace qm::utf8

#include "git/verify_path.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

#include "git/libgit2.hpp"

namespace qm::git {
namespace {

bool is_dir_sep(char c) { return c == '/'; }
bool is_any_dir_sep(char c) { return c == '/' || c == '\\'; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool is_link(unsigned mode) { return (mode & S_IFMT) == S_IFLNK; }

// Starts with `prefix` (lower-case ASCII) in any letter case; `rest` then points after it.
bool skip_iprefix(const char* s, const char* prefix, const char** rest) {
    for (; *prefix; ++s, ++prefix)
        if (lower(*s) != *prefix) return false;
    *rest = s;
    return true;
}

// ".git" (or "git~1") followed only by spaces and periods, up to a separator or an alternate
// stream (":"): what NTFS opens as ".git".
bool is_ntfs_dotgit(const char* name) {
    char c = *name++;
    if (c == '.') {
        if (lower(*name++) != 'g' || lower(*name++) != 'i' || lower(*name++) != 't') return false;
    } else if (lower(c) == 'g') {
        if (lower(*name++) != 'i' || lower(*name++) != 't' || *name++ != '~' || *name++ != '1') return false;
    } else {
        return false;
    }
    for (;;) {
        c = *name++;
        if (!c || is_any_dir_sep(c) || c == ':') return true;
        if (c != '.' && c != ' ') return false;
    }
}

bool only_spaces_and_periods_to_end(const char* name, std::size_t i) {
    for (;;) {
        const char c = name[i++];
        if (!c || c == ':') return true;
        if (c != ' ' && c != '.') return false;
    }
}

// The NTFS spellings of ".{dotgit_name}", its short name ("gitmod~1") and its fall-back short
// name (`shortname_prefix` then "~" and digits).
bool is_ntfs_dot_generic(const char* name, const char* dotgit_name, std::size_t len, const char* shortname_prefix) {
    if (name[0] == '.' && ::strncasecmp(name + 1, dotgit_name, len) == 0) return only_spaces_and_periods_to_end(name, len + 1);
    if (::strncasecmp(name, dotgit_name, 6) == 0 && name[6] == '~' && name[7] >= '1' && name[7] <= '4')
        return only_spaces_and_periods_to_end(name, 8);
    bool saw_tilde = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (name[i] == '\0') return false;
        if (saw_tilde) {
            if (name[i] < '0' || name[i] > '9') return false;
        } else if (name[i] == '~') {
            ++i;
            if (name[i] < '1' || name[i] > '9') return false;
            saw_tilde = true;
        } else if (i >= 6) {
            return false;
        } else if (static_cast<unsigned char>(name[i]) & 0x80) {
            return false;
        } else if (lower(name[i]) != shortname_prefix[i]) {
            return false;
        }
    }
    return only_spaces_and_periods_to_end(name, 8);
}

bool is_ntfs_dotgitmodules(const char* name) { return is_ntfs_dot_generic(name, "gitmodules", 10, "gi7eba"); }

// One UTF-8 character as git reads it: none (`in` set to null) for a byte sequence it does not
// take, an overlong form, a surrogate, U+FFFE, U+FFFF or anything past U+10FFFF among them.
char32_t pick_utf8_char(const char*& in) {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    char32_t out;
    int length;
    if (s[0] < 0x80) {
        out = s[0];
        length = 1;
    } else if ((s[0] & 0xE0) == 0xC0) {
        if ((s[1] & 0xC0) != 0x80 || (s[0] & 0xFE) == 0xC0) return in = nullptr, 0;
        out = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
        length = 2;
    } else if ((s[0] & 0xF0) == 0xE0) {
        if ((s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[0] == 0xE0 && (s[1] & 0xE0) == 0x80) ||
            (s[0] == 0xED && (s[1] & 0xE0) == 0xA0) || (s[0] == 0xEF && s[1] == 0xBF && (s[2] & 0xFE) == 0xBE))
            return in = nullptr, 0;
        out = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
        length = 3;
    } else if ((s[0] & 0xF8) == 0xF0) {
        if ((s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80 ||
            (s[0] == 0xF0 && (s[1] & 0xF0) == 0x80) || (s[0] == 0xF4 && s[1] > 0x8F) || s[0] > 0xF4)
            return in = nullptr, 0;
        out = ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
        length = 4;
    } else {
        return in = nullptr, 0;
    }
    if (out != 0) in += length;  // the end stays the end
    return out;
}

// The next character as HFS+ compares names: the code points it ignores are skipped. 0 at the end
// and, as git takes it, for a byte sequence that is no UTF-8 (`in` then null): such a sequence
// ends the name for the comparison, so ".git" followed by one is ".git".
char32_t next_hfs_char(const char*& in) {
    for (;;) {
        const char32_t out = pick_utf8_char(in);
        if (!in) return 0;
        switch (out) {
        case 0x200c: case 0x200d: case 0x200e: case 0x200f:
        case 0x202a: case 0x202b: case 0x202c: case 0x202d: case 0x202e:
        case 0x206a: case 0x206b: case 0x206c: case 0x206d: case 0x206e: case 0x206f:
        case 0xfeff:
            continue;
        default:
            return out;
        }
    }
}

bool is_hfs_dot_generic(const char* path, const char* needle) {
    if (next_hfs_char(path) != U'.') return false;
    for (; *needle; ++needle) {
        const char32_t c = path ? next_hfs_char(path) : 0;
        if (c > 127 || lower(static_cast<char>(c)) != *needle) return false;
    }
    const char32_t c = path ? next_hfs_char(path) : 0;
    return c == 0 || c == U'/';
}

// After a leading "." of a part: "." and "..", ".git" in any letter case, and for a link
// ".gitmodules", are refused.
bool verify_dotfile(const char* rest, unsigned mode) {
    if (*rest == '\0' || is_dir_sep(*rest)) return false;
    switch (*rest) {
    case 'g':
    case 'G':
        if (rest[1] != 'i' && rest[1] != 'I') break;
        if (rest[2] != 't' && rest[2] != 'T') break;
        if (rest[3] == '\0' || is_dir_sep(rest[3])) return false;
        if (is_link(mode)) {
            const char* after = nullptr;
            if (skip_iprefix(rest + 3, "modules", &after) && (*after == '\0' || is_dir_sep(*after))) return false;
        }
        break;
    case '.':
        if (rest[1] == '\0' || is_dir_sep(rest[1])) return false;
        break;
    default:
        break;
    }
    return true;
}

}  // namespace

bool verify_path(std::string_view text, unsigned mode) {
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string owned(text);
    const char* path = owned.c_str();
    char c = 0;
    bool at_part = true;  // the start of a part, where every part's checks run
    for (;;) {
        if (at_part) {
            at_part = false;
            if (is_hfs_dot_generic(path, "git")) return false;
            if (is_link(mode) && is_hfs_dot_generic(path, "gitmodules")) return false;
            if (is_ntfs_dotgit(path)) return false;
            if (is_link(mode) && is_ntfs_dotgitmodules(path)) return false;
            c = *path++;
            if ((c == '.' && !verify_dotfile(path, mode)) || is_dir_sep(c)) return false;
            if (c == '\0') return (mode & S_IFMT) == S_IFDIR;
            c = *path++;
            continue;
        }
        if (!c) return true;
        if (is_dir_sep(c)) {
            at_part = true;
            continue;
        }
        if (c == '\\') {
            // NTFS reads "\" as a separator: what follows it is a part of its own there.
            if (is_ntfs_dotgit(path)) return false;
            if (is_link(mode) && is_ntfs_dotgitmodules(path)) return false;
        }
        c = *path++;
    }
}

namespace {

struct Walk {
    std::string found;
};


int visit(const char* root, const git_tree_entry* entry, void* payload) {
    auto* walk = static_cast<Walk*>(payload);
    const char* name = git_tree_entry_name(entry);
    std::string path = std::string(root ? root : "") + (name ? name : "");
    const auto mode = static_cast<unsigned>(git_tree_entry_filemode(entry));
    // A folder is judged as the files below it are, by its name as a part of their paths: the
    // path named is a file's, as Git names it.
    if ((mode & S_IFMT) == S_IFDIR) return 0;
    if (!verify_path(path, mode)) {
        walk->found = std::move(path);
        return -1;
    }
    return 0;
}

}  // namespace

std::string first_invalid_path(git_tree* tree) {
    Walk walk;
    const int rc = git_tree_walk(tree, GIT_TREEWALK_PRE, &visit, &walk);
    if (!walk.found.empty()) {
        git_error_clear();
        return walk.found;
    }
    check(rc);
    return {};
}

}  // namespace qm::git

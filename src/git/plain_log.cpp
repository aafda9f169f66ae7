/*
 * Reads commits, tags and the people named in them straight from a repository's files or an
 * object's raw text, and declines with nullopt or false where a repository, commit or tag has a
 * form it does not handle. For a log, plain_repository vets the folder and resolves HEAD,
 * CommitReader fetches raw commits, parse_commit turns them into CommitInfo, and a queue in
 * plain_commit_log puts them in order. One commit that cannot be read or parsed makes the whole
 * log decline, so a caller gets no partial list. The name and email parsers cut the same kind of
 * line at different places, each after one git command, so they are not interchangeable.
 */
#include "git/plain_log.hpp"

#include "git/replace_refs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <queue>
#include <unordered_map>

#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "git/pack_reader.hpp"
#include "git/tree_lookup.hpp"

namespace qm::git {
namespace {

// A regular file's bytes; anything else (a FIFO planted in a copied repository) reads as absent.
bool read_file(const std::string& path, std::string& out) {
    auto bytes = files::read_file(path);
    // On failure `out` keeps what it held before; a caller that reuses one string must go by the
    // result, not by the string.
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

// lstat does not follow a link, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, so it is the folder a link leads to whose kind and owner are judged. The
// owner must be the effective user, not the real one.
bool owned_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string hex_of(const git_oid& id) {
    return digest::lower_hex(std::string_view(reinterpret_cast<const char*>(id.id), sizeof id.id));
}

// Whether the configuration asks for nothing this reader does not know: a format version of 0 or
// 1 and no extensions (another object format, another reference store) or includes.
bool plain_config(const std::string& text) {
    // Section and key names in git's configuration ignore case, so the search runs on a lowered
    // copy. Only ASCII letters are changed, whatever the locale.
    std::string lower = text;
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // A plain substring search that errs towards declining: a comment or a remote's URL containing
    // "include" is enough to answer false.
    if (lower.find("extensions") != std::string::npos || lower.find("include") != std::string::npos) return false;
    const size_t at = lower.find("repositoryformatversion");
    // Without the key, the repository counts as one of format 0.
    if (at == std::string::npos) return true;
    const size_t eq = lower.find('=', at);
    if (eq == std::string::npos) return false;
    const size_t digit = lower.find_first_not_of(" \t", eq + 1);
    // The character after the digit must end the value: "= 1" followed by a line end passes, while
    // "= 10" fails because a "0" follows the "1".
    return digit != std::string::npos && (lower[digit] == '0' || lower[digit] == '1') &&
           (digit + 1 == lower.size() || lower[digit + 1] == '\n' || lower[digit + 1] == '\r' || lower[digit + 1] == ' ' ||
            lower[digit + 1] == '\t');
}

// A reference name that stays inside the references folder.
bool safe_ref_name(std::string_view name) {
    // The name is joined to the Git folder's path and opened, so "refs/heads/main" passes while
    // "refs/../config" is refused for its "..". The NUL check matters because a C path would end
    // there.
    return name.starts_with("refs/") && name.find("..") == std::string_view::npos &&
           name.find("//") == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && !name.ends_with("/");
}

// Strips the line end and blanks from the end only. The result is a view into the caller's text
// and must not outlive it or a change to it.
std::string_view trimmed_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

// `unborn` is a good answer, a branch without a commit yet, and leads to an empty log; `unknown`
// makes plain_repository decline.
enum class Head { commit, unborn, unknown };

// The commit HEAD names: through the branch it names (a loose reference file, else the packed
// references), or the id itself.
Head head_of(const std::string& git_dir, git_oid& id) {
    std::string text;
    if (!read_file(git_dir + "/HEAD", text)) return Head::unknown;
    std::string packed;
    bool packed_read = false;
    // Each pass judges one text: HEAD first, then up to four references it leads to. An ordinary
    // branch takes two passes, "ref: refs/heads/main" and then the id. The bound also ends
    // references that name each other in a circle.
    for (int depth = 0; depth < 5; ++depth) {
        const std::string_view line = trimmed_line(text);
        if (!line.starts_with("ref: ")) return parse_oid_hex(line, id) ? Head::commit : Head::unknown;
        std::string_view name = line.substr(5);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        if (!safe_ref_name(name)) return Head::unknown;
        // Copied because `name` views `text`, which the next read replaces.
        const std::string ref(name);
        if (read_file(git_dir + "/" + ref, text)) continue;
        // Something stands at the loose path but could not be read as a file, a folder for
        // instance. The packed entry is not used in its place.
        if (exists(git_dir + "/" + ref)) return Head::unknown;
        if (!packed_read) {
            packed_read = true;
            if (!read_file(git_dir + "/packed-refs", packed)) packed.clear();
        }
        // When the last line has no line end, `nl` becomes the size, so that line is still
        // examined and `pos` then passes the end.
        for (size_t pos = 0; pos < packed.size();) {
            const size_t nl = std::min(packed.find('\n', pos), packed.size());
            const std::string_view entry = trimmed_line(std::string_view(packed).substr(pos, nl - pos));
            pos = nl + 1;
            // An entry is 40 hex digits, a space and the name. A peeled line, "^" and 40 digits,
            // is 41 characters long and so falls out on the size; the "#" header line cannot equal
            // a name starting with "refs/".
            if (entry.size() > 41 && entry[40] == ' ' && entry.substr(41) == ref) {
                return parse_oid_hex(entry.substr(0, 40), id) ? Head::commit : Head::unknown;
            }
        }
        return Head::unborn;
    }
    return Head::unknown;
}

// Reads commits from the packs, else loose.
class CommitReader {
public:
    explicit CommitReader(const std::string& git_dir) : objects_(git_dir + "/objects"), packs_(objects_, false) {}

    // An id found in a pack is settled there: if it is not a commit the answer is false, and the
    // loose objects are not tried.
    bool read(const git_oid& id, std::string& out) {
        std::shared_ptr<const std::string> bytes;
        git_object_t type = GIT_OBJECT_INVALID;
        if (packs_.read(id, bytes, type)) {
            if (type != GIT_OBJECT_COMMIT) return false;
            out = *bytes;
            return true;
        }
        return read_loose_object(objects_, id, type, out) && type == GIT_OBJECT_COMMIT;
    }

private:
    // Must stay declared before `packs_`, which is built from it: members are initialized in the
    // order of declaration, not in that of the initializer list.
    std::string objects_;
    PackReader packs_;
};

// A fixed set of six characters, so the current locale cannot change a summary.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

// One invalid byte empties the whole text; nothing is replaced or cut.
std::string text_or_empty(std::string_view bytes) { return utf8::is_valid(bytes) ? std::string(bytes) : std::string(); }

// The first paragraph of the message, each run of white space holding a line end squashed to
// one space, the others kept, white space at its end left out.
std::string summary_of(std::string_view message) {
    while (!message.empty() && message.front() == '\n') message.remove_prefix(1);
    // For example, "Fix  a\n b\n\nBody" gives "Fix  a b": the two spaces hold no line end and are
    // kept, the line end and the space after it become one space, and the empty line stops the
    // loop.
    std::string summary;
    // Start of a run of white space not yet written. It is written only when another character
    // follows, so a run at the end of the paragraph simply drops out.
    const char* space = nullptr;
    bool space_has_newline = false;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        // Only two line ends in a row close the paragraph. A line holding just a space does not:
        // "a\n \nb" gives "a b".
        if (c == '\n' && (i + 1 == message.size() || message[i + 1] == '\n')) break;
        if (is_space(c)) {
            if (!space) {
                space = message.data() + i;
                space_has_newline = false;
            }
            space_has_newline |= c == '\n';
        } else {
            if (space) {
                if (space_has_newline) summary += ' ';
                else summary.append(space, static_cast<size_t>(message.data() + i - space));
                space = nullptr;
            }
            summary += c;
        }
    }
    return summary;
}

// The parents are kept as binary ids beside their hex form in `info`, since the log walk looks
// commits up by the former.
struct Parsed {
    CommitInfo info;
    std::vector<git_oid> parents;
};

// A commit's text as the library reads it; false for anything it might read differently.
bool parse_commit(std::string_view raw, const git_oid& id, Parsed& out) {
    // The header is taken in strict order: one tree, any number of parents, the author lines, then
    // the committer. `out` may already hold some parents when false is returned, so callers pass a
    // fresh Parsed and drop it on failure.
    size_t pos = 0;
    auto line = [&](std::string_view& l) {
        const size_t nl = raw.find('\n', pos);
        // A header line must end in a line end; text that stops in the middle of one is refused.
        if (nl == std::string_view::npos) return false;
        l = raw.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    std::string_view l;
    git_oid oid;
    if (!line(l) || !l.starts_with("tree ") || !parse_oid_hex(l.substr(5), oid)) return false;
    std::string_view author, committer;
    while (true) {
        if (!line(l)) return false;
        if (l.starts_with("parent ")) {
            if (!parse_oid_hex(l.substr(7), oid)) return false;
            out.parents.push_back(oid);
            continue;
        }
        break;
    }
    if (!l.starts_with("author ")) return false;
    author = l.substr(7);
    while (true) {
        if (!line(l)) return false;
        if (!l.starts_with("author ")) break;
        author = l.substr(7);  // git log shows the last of repeated lines
    }
    if (!l.starts_with("committer ")) return false;
    committer = l.substr(10);
    if (author.find('\0') != std::string_view::npos || committer.find('\0') != std::string_view::npos) return false;
    // The other header lines, up to the empty line before the message.
    while (pos < raw.size() && raw[pos] != '\n') {
        const size_t nl = raw.find('\n', pos);
        pos = nl == std::string_view::npos ? raw.size() : nl + 1;
    }
    // Steps over the empty line. If the header ran to the end of the text, `pos` is already there
    // and the message is empty.
    if (pos < raw.size()) ++pos;
    std::string_view message = raw.substr(pos);
    message = message.substr(0, std::min(message.find('\0'), message.size()));

    // These checks use the last brackets, while person_as_git_logs below cuts at the first "<" and
    // the first ">" after it. A line passing here has both, so a person is found there too.
    const size_t lt = author.rfind('<'), gt = author.rfind('>');
    if (lt == std::string_view::npos || gt == std::string_view::npos || gt <= lt) return false;
    const size_t clt = committer.rfind('<'), cgt = committer.rfind('>');
    if (clt == std::string_view::npos || cgt == std::string_view::npos || cgt <= clt) return false;
    // "> 1700000000 +0100": the committer time.
    std::int64_t time = 0;
    // With nothing at all after the ">", the time stays 0. Anything that does follow must be a
    // space and then digits, or the commit is refused.
    if (committer.size() - cgt >= 2) {
        size_t t = cgt + 2;
        if (committer[cgt + 1] != ' ' || t >= committer.size()) return false;
        const size_t digits_from = t;
        while (t < committer.size() && committer[t] >= '0' && committer[t] <= '9') {
            // At most 15 digits are taken, so the sum stays far below the limit of 64 bits. The
            // zone after them is not read.
            if (t - digits_from >= 15) return false;
            time = time * 10 + (committer[t] - '0');
            ++t;
        }
        if (t == digits_from || (t < committer.size() && committer[t] != ' ')) return false;
    }

    CommitInfo& info = out.info;
    info.oid = hex_of(id);
    info.short_oid = info.oid.substr(0, 8);
    info.summary = text_or_empty(summary_of(message));
    const TaggerText person = person_as_git_logs(author).value_or(TaggerText{});
    info.author_name = text_or_empty(person.name);
    info.author_email = text_or_empty(person.email);
    info.timestamp = time;
    for (const git_oid& p : out.parents) info.parents.push_back(hex_of(p));
    return true;
}

}  // namespace

bool read_loose_object(const std::string& objects, const git_oid& id, git_object_t& type, std::string& out) {
    const std::string hex = hex_of(id);
    std::string packed;
    // The first two hex digits name the folder and the rest the file: an id starting "abcd" lies
    // in "ab", in a file starting "cd".
    if (!read_file(objects + "/" + hex.substr(0, 2) + "/" + hex.substr(2), packed)) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::string raw;
    int rc = Z_OK;
    char buf[16384];
    // The inflated size is not known beforehand, so the output is collected in pieces of up to
    // 16384 bytes until zlib reports the stream's end or an error.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        raw.append(buf, sizeof buf - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    // A file cut short or damaged never reaches Z_STREAM_END, so its partial bytes are not handed
    // out. inflateEnd comes first so that this return leaks nothing.
    if (rc != Z_STREAM_END) return false;
    // "TYPE SIZE\0" and the bytes.
    const size_t nul = raw.find('\0');
    const size_t space = raw.find(' ');
    if (nul == std::string::npos || space == std::string::npos || space > nul) return false;
    const std::string_view kind = std::string_view(raw).substr(0, space);
    if (kind == "commit") type = GIT_OBJECT_COMMIT;
    else if (kind == "tree") type = GIT_OBJECT_TREE;
    else if (kind == "blob") type = GIT_OBJECT_BLOB;
    else if (kind == "tag") type = GIT_OBJECT_TAG;
    else return false;
    // Compared as text, so "commit 12" needs exactly 12 bytes after the NUL and "commit 012" is
    // refused. `type` has already been set when this fails, but `out` has not.
    if (std::to_string(raw.size() - nul - 1) != raw.substr(space + 1, nul - space - 1)) return false;
    out = raw.substr(nul + 1);
    return true;
}

std::optional<PlainRepository> plain_repository(const std::string& path) {
    if (path.empty()) return std::nullopt;
    PlainRepository repo;
    repo.git_dir = path + "/.git";
    // Where ".git" is a file rather than a folder, as in a linked work tree or a submodule, the
    // repository is declined here.
    if (!owned_folder(path) || !owned_folder(repo.git_dir)) return std::nullopt;
    // Each of these changes where objects or references are found or which parents a commit has.
    // Their mere presence is enough to decline, even when empty.
    for (const char* odd : {"commondir", "shallow", "info/grafts", "objects/info/alternates"}) {
        if (exists(repo.git_dir + "/" + odd)) return std::nullopt;
    }
    if (!read_file(repo.git_dir + "/config", repo.config) || !plain_config(repo.config)) return std::nullopt;
    if (Replacements::of(repo.git_dir)) return std::nullopt;  // objects read in others' place
    git_oid head;
    switch (head_of(repo.git_dir, head)) {
        case Head::unknown: return std::nullopt;
        // `repo.head` stays empty, which plain_commit_log answers with an empty list rather than
        // nullopt.
        case Head::unborn: break;
        case Head::commit: repo.head = head; break;
    }
    return repo;
}

// `key` must be given in lower case, as the files' text is lowered before the search. It matches
// anywhere, even in a comment, so true means "perhaps set". An include also counts, because the
// included file could hold the key.
bool plain_settings_mention(const PlainRepository& repo, std::string_view key) {
    auto mentions = [&](std::string text) {
        for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return text.find(key) != std::string::npos || text.find("include") != std::string::npos;
    };
    if (mentions(repo.config)) return true;
    // Where libgit2 looks for the user's and the system's files.
    std::vector<std::string> files{"/etc/gitconfig"};
    const char* home = std::getenv("HOME");
    if (home && *home) files.push_back(std::string(home) + "/.gitconfig");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A set XDG_CONFIG_HOME replaces the ".config" folder under HOME; the two are not both
    // searched. An empty variable counts as unset.
    if (xdg && *xdg) files.push_back(std::string(xdg) + "/git/config");
    else if (home && *home) files.push_back(std::string(home) + "/.config/git/config");
    std::string text;
    for (const std::string& file : files) {
        if (read_file(file, text) && mentions(text)) return true;
    }
    return false;
}

std::optional<CommitInfo> plain_commit_info(std::string_view raw, const git_oid& id) {
    Parsed parsed;
    if (!parse_commit(raw, id, parsed)) return std::nullopt;
    return std::move(parsed.info);
}

std::optional<TaggerText> tagger_as_git_lists(std::string_view raw) {
    // git reads the text as a C string: nothing past a NUL.
    raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t nl = std::min(raw.find('\n', pos), raw.size());
        const std::string_view line = raw.substr(pos, nl - pos);
        if (line.empty()) return std::nullopt;  // the header ends
        if (line.starts_with("tagger ")) {
            const std::string_view who = line.substr(7);
            const std::size_t lt = who.find('<');
            if (lt == std::string_view::npos) return std::nullopt;
            const std::size_t gt = who.find('>', lt);
            if (gt == std::string_view::npos) return std::nullopt;
            // The name ends at the first " <", so just one space is dropped: "Ann  <mail>" gives
            // "Ann " with a space left. "Ann<mail>" has no " <" and gives an empty name, where
            // person_as_git_logs gives "Ann".
            const std::size_t name_end = who.find(" <");
            TaggerText text;
            if (name_end != std::string_view::npos) text.name = std::string(who.substr(0, name_end));
            text.email = std::string(who.substr(lt + 1, gt - lt - 1));
            return text;
        }
        pos = nl + 1;
    }
    return std::nullopt;
}

std::optional<TaggerText> person_as_git_logs(std::string_view who) {
    who = who.substr(0, std::min(who.find('\0'), who.size()));
    const std::size_t lt = who.find('<');
    if (lt == std::string_view::npos) return std::nullopt;
    // The first ">" after the first "<" closes the email. White space is taken off the end of the
    // name only; what stands before it is kept.
    const std::size_t gt = who.find('>', lt + 1);
    if (gt == std::string_view::npos) return std::nullopt;
    std::string_view name = who.substr(0, lt);
    // git's own idea of white space, narrower than the C library's: no form feed or vertical tab.
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n' || name.back() == '\r'))
        name.remove_suffix(1);
    return TaggerText{std::string(name), std::string(who.substr(lt + 1, gt - lt - 1))};
}

CommitPeople commit_people_as_git_logs(std::string_view raw) {
    raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
    CommitPeople people;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t nl = std::min(raw.find('\n', pos), raw.size());
        const std::string_view line = raw.substr(pos, nl - pos);
        if (line.empty()) break;  // the header ends
        TaggerText* into = line.starts_with("author ") ? &people.author
                           : line.starts_with("committer ") ? &people.committer
                                                             : nullptr;
        // Skipping past the first space serves both prefixes. A repeated line overwrites the one
        // before it, and a malformed repeat leaves that person empty.
        if (into) *into = person_as_git_logs(line.substr(line.find(' ') + 1)).value_or(TaggerText{});
        pos = nl + 1;
    }
    return people;
}

TaggerText commit_author_as_git_blames(std::string_view raw) {
    raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t nl = std::min(raw.find('\n', pos), raw.size());
        const std::string_view line = raw.substr(pos, nl - pos);
        if (line.empty()) break;
        if (line.starts_with("author ")) {
            if (std::optional<TaggerText> person = person_as_git_logs(line.substr(7))) return *person;
            // The first author line decides, unlike in commit_people_as_git_logs where the last
            // does. If it is malformed, no later one is tried and the placeholders are returned.
            break;
        }
        pos = nl + 1;
    }
    return TaggerText{"(unknown)", "(unknown)"};
}

std::optional<PlainTag> plain_tag_info(std::string_view raw) {
    PlainTag tag;
    std::size_t pos = 0;
    auto line = [&](std::string_view& l) {
        const std::size_t nl = raw.find('\n', pos);
        if (nl == std::string_view::npos) return false;
        l = raw.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    std::string_view l;
    // The four header lines must come in this order, each closed by a line end. A tag without a
    // tagger line is therefore declined, not returned with an empty tagger.
    if (!line(l) || !l.starts_with("object ") || !parse_oid_hex(l.substr(7), tag.target)) return std::nullopt;
    if (!line(l) || !(l == "type commit" || l == "type tree" || l == "type blob" || l == "type tag")) return std::nullopt;
    if (!line(l) || !l.starts_with("tag ") || l.find('\0') != std::string_view::npos) return std::nullopt;
    // "tagger NAME <EMAIL> SECONDS +HHMM": the time as digits alone and a zone of four, so that
    // the library's own reading of the numbers could not differ.
    if (!line(l) || !l.starts_with("tagger ") || l.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string_view who = l.substr(7);
    const std::size_t lt = who.rfind('<'), gt = who.rfind('>');
    if (lt == std::string_view::npos || gt == std::string_view::npos || gt <= lt) return std::nullopt;
    std::string_view when = who.substr(gt + 1);
    if (!when.starts_with(' ')) return std::nullopt;
    when.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < when.size() && when[digits] >= '0' && when[digits] <= '9') ++digits;
    // What follows the digits is a space, a sign and four digits, six characters: "1700000000
    // +0100" has 10 digits and a length of 16. This also guarantees that `zone` has five
    // characters, so zone[0] exists.
    if (digits == 0 || digits > 15 || when.size() != digits + 6 || when[digits] != ' ') return std::nullopt;
    const std::string_view zone = when.substr(digits + 1);
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    for (std::size_t i = 1; i < zone.size(); ++i)
        if (zone[i] < '0' || zone[i] > '9') return std::nullopt;
    // At most 15 digits reach this sum. The zone was checked for its form only and does not shift
    // the time.
    for (std::size_t i = 0; i < digits; ++i) tag.tagger_time = tag.tagger_time * 10 + (when[i] - '0');
    // Searches `raw` again from the start and meets the same tagger line, as none of the three
    // lines before it can start with "tagger ".
    std::optional<TaggerText> listed = tagger_as_git_lists(raw);
    if (!listed) return std::nullopt;
    tag.tagger_name = std::move(listed->name);
    tag.tagger_email = std::move(listed->email);
    // The message follows the first empty line; a header that ends the text leaves none.
    if (pos < raw.size()) {
        // Either way `pos` ends on the line end that forms the empty line, so the message starts
        // at `pos + 1`. With further header lines, the first of the two line ends closes the last
        // of them, hence `blank + 1`.
        if (raw[pos] != '\n') {
            const std::size_t blank = raw.find("\n\n", pos);
            if (blank == std::string_view::npos) return std::nullopt;
            pos = blank + 1;
        }
        std::string_view message = raw.substr(pos + 1);
        tag.message = std::string(message.substr(0, std::min(message.find('\0'), message.size())));
    }
    return tag;
}

std::optional<std::vector<CommitInfo>> plain_commit_log(const std::string& path, std::uint32_t limit) {
    // A limit of 0 is declined, which a caller can tell apart from the empty list of an unborn
    // branch.
    if (limit == 0) return std::nullopt;
    const std::optional<PlainRepository> repo = plain_repository(path);
    if (!repo) return std::nullopt;
    if (!repo->head) return std::vector<CommitInfo>{};
    const std::string& git_dir = repo->git_dir;
    const git_oid head = *repo->head;

    // git log's order: the waiting commit with the newest committer time next, ties in the order
    // they began to wait; a commit waits once a child of it came out.
    CommitReader reader(git_dir);
    std::vector<Parsed> nodes;
    std::unordered_map<git_oid, std::uint32_t, OidHash, OidEqual> seen;
    struct Waiting {
        std::int64_t time;
        std::uint32_t node;  // also the order they began to wait
        // priority_queue hands out the greatest, so on equal times the lower node must compare as
        // greater. With times 50, 50 and 70 for nodes 1, 2 and 3, they come out as 3, 1, 2.
        bool operator<(const Waiting& o) const { return time != o.time ? time < o.time : node > o.node; }
    };
    std::priority_queue<Waiting> waiting;
    std::string raw;
    auto enter = [&](const git_oid& id) {
        // An id already met counts as success and is not queued again, so a parent shared by two
        // children comes out once. The index matches the push_back below because a failure in
        // between abandons the whole log.
        if (!seen.emplace(id, static_cast<std::uint32_t>(nodes.size())).second) return true;
        Parsed parsed;
        if (!reader.read(id, raw) || !parse_commit(raw, id, parsed)) return false;
        waiting.push({parsed.info.timestamp, static_cast<std::uint32_t>(nodes.size())});
        nodes.push_back(std::move(parsed));
        return true;
    };
    if (!enter(head)) return std::nullopt;
    std::vector<CommitInfo> commits;
    while (commits.size() < limit && !waiting.empty()) {
        const std::uint32_t n = waiting.top().node;
        waiting.pop();
        // Parents are entered even for the last commit the limit allows, so one that cannot be
        // read makes the log decline although it would not have been listed.
        for (size_t p = 0; p < nodes[n].parents.size(); ++p) {
            const git_oid parent = nodes[n].parents[p];  // entering may move the nodes
            if (!enter(parent)) return std::nullopt;
        }
        // Only the info is moved out; the node itself stays, since the indexes held in `waiting`
        // count on no node being removed.
        commits.push_back(std::move(nodes[n].info));
    }
    return commits;
}

}  // namespace qm::git

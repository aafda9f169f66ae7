/*
 * Works out what `core.sharedRepository` asks of file modes and applies it to open descriptors.
 * repository_sharing gets the setting from git and hands its text to sharing_of, which answers
 * with one int: 0 leaves modes alone, a positive value holds bits to add, a negative one holds the
 * bits that replace the mode. share reads that sign, so both sides must keep the same encoding. An
 * empty optional means the setting could not be interpreted.
 */
#include "git/shared_repository.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::git {

std::optional<std::string> config_value_read_as(const std::string& at, const char* type, const std::string& key,
                                                const std::string& value) {
    // /dev/null holds no keys, so git falls back to `--default` and prints that value converted to
    // the type.
    const GitOutput read =
        run_git(at, {"config", "--file", "/dev/null", fmt::format("--type={}", type), "--default", value, "--get", "qm.v"});
    if (read.exit_code == 0) return std::string(utf8::trim_white_space(read.stdout));
    const std::string said =
        fmt::format("fatal: bad {} config value '{}' for '", type == std::string("int") ? "numeric" : "boolean", value);
    // Only a one-line message about qm.v is rethrown, with `key` put in its place: the 5 skipped
    // characters are "qm.v'", and the length also drops the final newline.
    if (read.exit_code == 128 && read.stdout.empty() && read.stderr.starts_with(said + "qm.v'") &&
        read.stderr.find('\n') == read.stderr.size() - 1)
        throw AppError::git(said + key + "'" + read.stderr.substr(said.size() + 5, read.stderr.size() - said.size() - 6));
    return std::nullopt;
}

std::optional<int> sharing_of(const std::string& at, const std::optional<std::string>& shared) {
    if (!shared || *shared == "group") return 0660;
    if (*shared == "umask") return 0;
    if (*shared == "all" || *shared == "world" || *shared == "everybody") return 0664;
    if (char* end = nullptr; (std::strtol(shared->c_str(), &end, 8), *end == '\0')) {
        // An octal number as git's C library reads it (white space, a sign, held at a long's ends
        // past them), then taken into an int, its high bits gone.
        const int mode = static_cast<int>(std::strtol(shared->c_str(), nullptr, 8));
        if (mode == 0 || mode == 1 || mode == 2) return mode == 0 ? 0 : mode == 1 ? 0660 : 0664;
        if ((mode & 0600) != 0600)
            throw AppError::git(fmt::format("fatal: problem with core.sharedRepository filemode value (0{:03o}).\n"
                                            "The owner of files must always have read and write permissions.",
                                            static_cast<unsigned>(mode)));
        // Negative marks an exact mode, execute bits dropped: "0750" gives -0640.
        return -(mode & 0666);
    }
    // Anything else git reads as a boolean, in any of its spellings (a number too).
    const std::optional<std::string> boolean = config_value_read_as(at, "bool", "core.sharedrepository", *shared);
    if (boolean == "true") return 0660;
    if (boolean == "false") return 0;
    return std::nullopt;
}

std::optional<int> repository_sharing(const std::string& at) {
    const GitOutput listed = run_git(at, {"config", "-z", "--get-regexp", "^core\\.sharedrepository$"});
    if (listed.exit_code == 1 && listed.stdout.empty()) return 0;
    if (listed.exit_code != 0 || listed.stdout.empty() || listed.stdout.back() != '\0') return std::nullopt;
    // The last value, none where it is a key alone.
    const std::size_t start = listed.stdout.rfind('\0', listed.stdout.size() - 2);
    // Entries look like "key\nvalue\0"; the search started before the final NUL, so it found the
    // end of the previous entry, if there is one.
    const std::string entry =
        listed.stdout.substr(start == std::string::npos ? 0 : start + 1, listed.stdout.size() - 1 - (start == std::string::npos ? 0 : start + 1));
    const std::size_t line = entry.find('\n');
    if (entry.substr(0, line) != "core.sharedrepository") return std::nullopt;
    return sharing_of(at, line == std::string::npos ? std::nullopt : std::optional<std::string>(entry.substr(line + 1)));
}

namespace {

bool share(int fd, int shared, bool folder) {
    if (shared == 0) return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const int mode = static_cast<int>(st.st_mode);
    int tweak = shared < 0 ? -shared : shared;
    // A file its owner cannot write gains no write bits: 0444 with -0640 becomes 0440.
    if (!(mode & S_IWUSR)) tweak &= ~0222;
    if (mode & S_IXUSR) tweak |= (tweak & 0444) >> 2;
    int wanted = shared < 0 ? (mode & ~0777) | tweak : mode | tweak;
    if (folder) {
        // Whoever may read a folder may also enter it: 0755 with 0660 ends as 02775.
        wanted |= (wanted & 0444) >> 2;
        if (wanted & 060) wanted |= S_ISGID;
    }
    // fchmod fails for anyone but the owner or a privileged process, so a mode that already fits
    // must return first.
    if (((mode ^ wanted) & ~S_IFMT) == 0) return true;
    return ::fchmod(fd, static_cast<mode_t>(wanted & ~S_IFMT)) == 0;
}

}  // namespace

bool share_as_git_does(int fd, int shared) { return share(fd, shared, false); }

bool share_folder_as_git_does(int fd, int shared) { return share(fd, shared, true); }

}  // namespace qm::git

#include "features/build_test/editor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/termination.hpp"
#include "core/platform/utf8.hpp"

namespace qm::build_test {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kEolWindow = 65536;

[[noreturn]] void escapes(const std::string& rel) {
    throw AppError::invalid(fmt::format("path '{}' escapes the repo root", rel));
}

std::string_view line_end(EolKind eol) {
    switch (eol) {
        case EolKind::crlf: return "\r\n";
        case EolKind::cr: return "\r";
        default: return "\n";
    }
}

// The decoder's words for the first bytes that are not UTF-8.
std::string utf8_error_text(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto check = utf8::check_sequence(s + i, bytes.size() - i);
        if (check.length == 0) {
            if (i + check.valid >= bytes.size() && check.valid > 0)
                return fmt::format("incomplete utf-8 byte sequence from index {}", i);
            return fmt::format("invalid utf-8 sequence of {} bytes from index {}", std::max<std::size_t>(check.valid, 1), i);
        }
        i += check.length;
    }
    return "invalid utf-8";
}

// Old lines with their own ends: split at "\n" (a "\r" before it makes the end "\r\n") when the
// text has one, else at "\r". The piece after the last end has none.
struct OldLine {
    std::string_view text;
    std::string_view end;
};

std::vector<OldLine> old_lines(std::string_view old) {
    std::vector<OldLine> lines;
    const bool by_lf = old.find('\n') != std::string_view::npos;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = old.find(by_lf ? '\n' : '\r', start);
        if (at == std::string_view::npos) {
            lines.push_back({old.substr(start), {}});
            break;
        }
        std::string_view text = old.substr(start, at - start);
        std::string_view end = by_lf ? std::string_view("\n") : std::string_view("\r");
        if (by_lf && !text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
            end = "\r\n";
        }
        lines.push_back({text, end});
        start = at + 1;
    }
    return lines;
}

std::vector<std::string_view> split_lf(std::string_view content) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = content.find('\n', start);
        if (at == std::string_view::npos) {
            lines.push_back(content.substr(start));
            return lines;
        }
        lines.push_back(content.substr(start, at - start));
        start = at + 1;
    }
}

std::string file_name_of(const fs::path& target) {
    std::string name = utf8::lossy(target.filename().native());
    return name.empty() ? "out" : name;
}

// Writes, syncs and closes the new temporary file in the folder `dir`, listed in `listed` for the
// ending on a signal as it is made; the errno of the step that failed.
int write_temporary(termination::HeldLockFile& listed, int dir, const std::string& temp, std::string_view bytes,
                    std::optional<std::uint32_t> mode) {
    auto made = termination::HeldLockFile::make(listed, dir, temp, O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (!made) return made.error();
    files::UniqueFd owned = std::move(*made);
    const int fd = owned.get();
    if (auto written = files::write_all(fd, bytes); !written) return written.error();
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) return errno;
    if (owned.close() != 0) return errno;
    return 0;
}

struct EditorTarget {
    confine::Landing landed;
    fs::path path;          // the root's real path joined with the normalised relative path
    bool named_git = false;  // the relative path itself names a ".git" folder
};

// Where the relative path lands in the repository, every link on the way (and one at the target)
// walked by the path gate.
EditorTarget editor_target(const std::string& repo, const std::string& rel) {
    struct stat st {};
    if (::stat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw AppError::repo_not_found(repo);
    auto normalised = confine::normalize_relative(rel);
    if (!normalised) {
        if (normalised.error() == confine::RelRefusal::Empty) throw AppError::invalid("rel_path is required");
        escapes(rel);
    }
    auto landed = confine::land_beneath(repo, *normalised);
    if (!landed) throw AppError::io_errno(landed.error());
    if (landed->escapes) escapes(rel);
    EditorTarget out{std::move(*landed), {}, confine::names_git_folder(*normalised)};
    out.path = out.landed.root / *normalised;
    return out;
}

// Whether a save of the file would be refused: no write bit set, a file system mounted read-only
// (whatever the bits say), or a write the system refuses this process (another user's file).
bool looks_read_only(int fd, mode_t mode) {
    if ((mode & 0222) == 0) return true;
    struct statvfs mounted {};
    if (::fstatvfs(fd, &mounted) == 0 && (mounted.f_flag & ST_RDONLY) != 0) return true;
    // Asked of the file that was opened, through its descriptor, not of the name again.
    const std::string held = fmt::format("/proc/self/fd/{}", fd);
    if (::faccessat(AT_FDCWD, held.c_str(), W_OK, AT_EACCESS) == 0) return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

}  // namespace

fs::path editor_resolve_path(const std::string& repo, const std::string& rel) { return editor_target(repo, rel).path; }

EolKind detect_eol(std::string_view text) {
    const std::string_view window = text.substr(0, std::min(text.size(), kEolWindow));
    std::size_t pairs = 0, lf = 0, cr = 0;
    for (std::size_t i = 0; i < window.size(); ++i) {
        if (window[i] == '\r') {
            if (i + 1 < window.size() && window[i + 1] == '\n') {
                ++pairs;
                ++i;
            } else {
                ++cr;
            }
        } else if (window[i] == '\n') {
            ++lf;
        }
    }
    if (pairs > 0 && pairs >= lf && pairs >= cr) return EolKind::crlf;
    if (lf > 0 && lf >= cr) return EolKind::lf;
    if (cr > 0) return EolKind::cr;
    return EolKind::unknown;
}

EditorFile editor_open(const std::string& repo, const std::string& rel) {
    const EditorTarget resolved = editor_target(repo, rel);
    // A file of Git's folder opens when asked for by name; a link of the work tree must not show
    // it as one of the project's own files.
    if (resolved.landed.git_folder && !resolved.named_git)
        throw AppError::invalid(fmt::format("path '{}' leads into the Git folder through a link", rel));
    // Read through the folder the gate held, where it judged the file (a link at the name followed
    // as the walk followed it): a folder swapped for a link meanwhile is never read through.
    auto opened = confine::open_judged_file(resolved.landed);
    if (!opened) {
        if (opened.error() == files::kNotRegularFile || opened.error() == EISDIR)
            throw AppError::invalid(fmt::format("not a file: {}", rel));
        throw AppError::io_errno(opened.error());
    }
    struct stat st {};
    if (::fstat(opened->get(), &st) != 0) throw AppError::io_errno(errno);
    auto bytes = files::read_to_end(opened->get());
    if (!bytes) throw AppError::io_errno(bytes.error());
    EditorFile file;
    file.rel_path = rel;
    file.size = bytes->size();
    std::string_view text = *bytes;
    if (text.starts_with(kBom)) {
        file.has_bom = true;
        text.remove_prefix(kBom.size());
    }
    if (!utf8::is_valid(text))
        throw AppError::invalid(
            fmt::format("file is not valid UTF-8 (the editor supports UTF-8 only): {}", utf8_error_text(text)));
    file.eol = detect_eol(text);
    if (text.find("\r\n") != std::string_view::npos) {
        file.content.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            file.content += text[i];
        }
    } else if (text.find('\r') != std::string_view::npos && text.find('\n') == std::string_view::npos) {
        file.content.assign(text);
        std::replace(file.content.begin(), file.content.end(), '\r', '\n');
    } else {
        file.content.assign(text);
    }
    file.mode = static_cast<std::uint32_t>(st.st_mode);
    file.readonly_hint = looks_read_only(opened->get(), st.st_mode);
    return file;
}

std::string editor_convert_line_endings(std::string_view content, std::optional<std::string_view> old_text, EolKind eol) {
    const std::vector<std::string_view> fresh = split_lf(content);
    const std::string_view chosen = line_end(eol);
    std::vector<OldLine> old;
    if (old_text) old = old_lines(*old_text);
    std::size_t lead = 0;
    while (lead < fresh.size() && lead < old.size() && fresh[lead] == old[lead].text) ++lead;
    std::size_t trail = 0;
    while (trail < fresh.size() - lead && trail < old.size() - lead &&
           fresh[fresh.size() - 1 - trail] == old[old.size() - 1 - trail].text)
        ++trail;
    std::string out;
    out.reserve(content.size() + fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        out.append(fresh[i]);
        if (i + 1 == fresh.size()) break;
        std::string_view end;
        if (i < lead) end = old[i].end;
        else if (i >= fresh.size() - trail) end = old[old.size() - (fresh.size() - i)].end;
        out.append(end.empty() ? chosen : end);
    }
    return out;
}

EditorSaveResult editor_save(const std::string& repo, const std::string& rel, const std::string& content, EolKind eol,
                             bool has_bom, std::optional<std::uint32_t> mode) {
    const EditorTarget resolved = editor_target(repo, rel);
    const confine::Landing& landed = resolved.landed;
    // Git runs what its folder holds (hooks, the configuration's commands): nothing the editor
    // saves goes there, by name or through a link.
    if (landed.git_folder) throw AppError::invalid(fmt::format("path '{}' is inside the Git folder and cannot be saved", rel));
    const fs::path& target = resolved.path;
    if (landed.leaf.empty()) throw AppError::invalid(fmt::format("no parent dir for {}", rel));
    if (!landed.parent_exists) throw AppError::invalid(fmt::format("parent directory missing for {}", rel));
    // The save replaces the file in one rename: over a link it would put a file where the link
    // was, and the file the link names would keep its old text.
    if (landed.kind == confine::TargetKind::Link)
        throw AppError::invalid(fmt::format("path '{}' is a symbolic link: save the file it points to instead", rel));
    if (landed.kind == confine::TargetKind::Directory || landed.kind == confine::TargetKind::Other)
        throw AppError::invalid(fmt::format("not a file: {}", rel));
    const int dir = landed.parent.get();
    std::string bytes;
    if (has_bom) bytes += kBom;
    std::optional<std::string> old;
    if (auto opened = confine::open_landed_file(landed)) {
        if (auto read = files::read_to_end(opened->get())) {
            old = std::move(*read);
            if (old->starts_with(kBom)) old->erase(0, kBom.size());
        }
    }
    // Without a mode asked for, a file saved over keeps its own: a script keeps its execute bit.
    if (!mode) {
        struct stat st {};
        if (::fstatat(dir, landed.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    }
    bytes += editor_convert_line_endings(content, old ? std::optional<std::string_view>(*old) : std::nullopt, eol);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long nanos = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    const std::string temp = fmt::format("{}.qvx-tmp-{}", file_name_of(target), nanos);
    termination::HeldLockFile listed;
    if (int e = write_temporary(listed, dir, temp, bytes, mode); e != 0) {
        listed.release([&] { ::unlinkat(dir, temp.c_str(), 0); });
        throw AppError::io_errno(e);
    }
    if (auto put = confine::put_listed_in_place(listed, dir, temp, dir, landed.leaf); !put)
        throw AppError::io_errno(put.error());
    return {rel, bytes.size()};
}

}  // namespace qm::build_test

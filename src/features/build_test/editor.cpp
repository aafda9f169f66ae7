#include "features/build_test/editor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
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

// Writes, syncs and closes the new temporary file; the errno of the step that failed.
int write_temporary(const fs::path& temp, std::string_view bytes, std::optional<std::uint32_t> mode) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    files::UniqueFd owned(fd);
    if (auto written = files::write_all(fd, bytes); !written) return written.error();
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) return errno;
    if (owned.close() != 0) return errno;
    return 0;
}

}  // namespace

fs::path editor_resolve_path(const std::string& repo, const std::string& rel) {
    struct stat st {};
    if (::stat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw AppError::repo_not_found(repo);
    auto normalised = confine::normalize_relative(rel);
    if (!normalised) {
        if (normalised.error() == confine::RelRefusal::Empty) throw AppError::invalid("rel_path is required");
        escapes(rel);
    }
    auto placed = confine::place_under_root(repo, *normalised);
    if (!placed) throw AppError::io_errno(placed.error());
    if (!placed->inside) escapes(rel);
    return placed->joined;
}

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
    const fs::path target = editor_resolve_path(repo, rel);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) throw AppError::io_errno(errno);
    if (!S_ISREG(st.st_mode)) throw AppError::invalid(fmt::format("not a file: {}", rel));
    auto bytes = files::read_regular_file(target, UINT64_MAX, O_NONBLOCK);
    if (!bytes) {
        if (bytes.error() == files::kNotRegularFile) throw AppError::invalid(fmt::format("not a file: {}", rel));
        throw AppError::io_errno(bytes.error());
    }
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
    file.readonly_hint = (st.st_mode & 0222) == 0;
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
    const fs::path target = editor_resolve_path(repo, rel);
    const fs::path parent = target.parent_path();
    if (parent.empty()) throw AppError::invalid(fmt::format("no parent dir for {}", rel));
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::invalid(fmt::format("parent directory missing for {}", rel));
    std::string bytes;
    if (has_bom) bytes += kBom;
    std::optional<std::string> old;
    if (auto read = files::read_regular_file(target, UINT64_MAX, O_NONBLOCK)) {
        old = std::move(*read);
        if (old->starts_with(kBom)) old->erase(0, kBom.size());
    }
    bytes += editor_convert_line_endings(content, old ? std::optional<std::string_view>(*old) : std::nullopt, eol);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long nanos = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    const fs::path temp = parent / fmt::format("{}.qvx-tmp-{}", file_name_of(target), nanos);
    if (int e = write_temporary(temp, bytes, mode); e != 0) {
        if (e != EEXIST) ::unlink(temp.c_str());
        throw AppError::io_errno(e);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        throw AppError::io_errno(e);
    }
    return {rel, bytes.size()};
}

}  // namespace qm::build_test

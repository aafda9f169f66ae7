#include "features/ai/authoring/authoring_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/atomic_write.hpp"
#include "git/file_status.hpp"

namespace qm::ai {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 65536;

// The gate's landing for a write: nowhere inside Git's folder (any case, also through a link)
// and through no link standing on the way or at the target.
confine::Landing landing_to_write(const fs::path& root, std::string_view rel) {
    auto landed = confine::land_to_write(root, rel, {.trim = false});
    if (!landed) {
        if (landed.error().why == confine::Refusal::GitFolder)
            throw AppError::invalid("target path cannot be inside .git");
        if (landed.error().why == confine::Refusal::Unreachable) throw AppError::io_errno(landed.error().code);
        throw AppError::invalid(fmt::format("invalid rel_path: {}", rel));
    }
    auto normalised = confine::normalize_relative(rel, {.trim = false});
    if (landed->kind == confine::TargetKind::Link || !normalised || landed->resolved != *normalised)
        throw AppError::invalid(fmt::format("invalid rel_path: {}", rel));
    return std::move(*landed);
}

// What stands at the landing's target (links followed); nothing when it cannot be read.
std::optional<struct stat> status_at(const confine::Landing& landed) {
    struct stat st {};
    if (!landed.parent_exists || ::fstatat(landed.parent.get(), landed.leaf.c_str(), &st, 0) != 0) return std::nullopt;
    return st;
}

std::optional<mode_t> existing_mode(const confine::Landing& landed) {
    auto st = status_at(landed);
    if (!st) return std::nullopt;
    return st->st_mode & 07777;
}

bool stat_exists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The missing folders, made under the folder the gate held.
void make_parents(confine::Landing& landed) {
    if (auto made = confine::make_parent_folders(landed); !made)
        throw AppError::other(fmt::format("mkdir failed: {}", os_error_text(made.error())));
}

void write_whole(const confine::Landing& landed, std::string_view text) {
    try {
        (void)ide::ide_atomic_write(landed, text, false, existing_mode(landed));
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("write failed: {}", e.text()));
    }
}

std::string path_text(const fs::path& p) { return utf8::lossy(p.native()); }

AuthoringWriteResult written(const std::string& repo, const std::string& rel, const fs::path& target,
                             std::size_t bytes) {
    return {repo, rel, path_text(target), bytes, std::nullopt};
}

[[noreturn]] void read_failed(std::string_view why) { throw AppError::other(fmt::format("read failed: {}", why)); }

// The file's first `limit` bytes (cut back to a character boundary), the rest read and checked
// as UTF-8 without being kept. Returns the kept text and whether the file held more.
std::pair<std::string, bool> read_utf8_capped(const confine::Landing& landed, std::uint64_t limit) {
    // Opened where the path gate judged it, through the folder it held: a folder swapped for a
    // link since is never read through.
    auto opened = confine::open_judged_file(landed);
    if (!opened) {
        if (opened.error() == files::kNotRegularFile) read_failed("not a regular file");
        read_failed(os_error_text(opened.error()));
    }
    const int fd = opened->get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) read_failed(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) read_failed(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) read_failed("not a regular file");

    std::string kept;
    std::string carry;  // an incomplete character at the end of the last chunk
    std::uint64_t total = 0;
    std::string chunk(kChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            read_failed(os_error_text(errno));
        }
        if (n == 0) break;
        const std::string_view got(chunk.data(), static_cast<std::size_t>(n));
        total += got.size();
        if (kept.size() < limit + 4) kept.append(got.substr(0, std::min<std::uint64_t>(got.size(), limit + 4 - kept.size())));
        std::string data = carry + std::string(got);
        carry.clear();
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        for (std::size_t i = 0; i < data.size();) {
            const utf8::SequenceCheck c = utf8::check_sequence(p + i, data.size() - i);
            if (c.length != 0) {
                i += c.length;
                continue;
            }
            if (c.valid == data.size() - i) {
                carry = data.substr(i);
                break;
            }
            read_failed("stream did not contain valid UTF-8");
        }
    }
    if (!carry.empty()) read_failed("stream did not contain valid UTF-8");
    if (total <= limit) return {std::move(kept), false};
    std::size_t cut = static_cast<std::size_t>(limit);
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept.resize(cut);
    return {std::move(kept), true};
}

}  // namespace

AuthoringTarget resolve_authoring_target(const std::string& repo, std::string_view rel) {
    struct stat st {};
    if (repo.find('\0') != std::string::npos || ::stat(repo.c_str(), &st) != 0)
        throw AppError::other(fmt::format("repo not found: {}", repo));
    std::error_code ec;
    fs::path root = fs::canonical(repo, ec);
    if (ec) throw AppError::other(fmt::format("canonicalize repo: {}", os_error_text(ec.value())));
    if (!rel.empty() && rel.front() == '/') throw AppError::invalid("relative path required");
    for (std::string_view rest = rel; !rest.empty();) {
        const std::size_t slash = rest.find('/');
        if (rest.substr(0, slash) == "..") throw AppError::invalid("parent traversal (..) not allowed in target path");
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    fs::path target = root;
    target += "/";
    target += std::string(rel);
    return {std::move(target), std::move(root)};
}

fs::path authoring_backup_path(const fs::path& target) {
    const std::string name = target.filename().string();
    std::string ext;
    const std::size_t dot = name.rfind('.');
    if (name != ".." && dot != std::string::npos && dot != 0 && utf8::is_valid(std::string_view(name).substr(dot + 1)))
        ext = name.substr(dot + 1);
    fs::path out = target;
    out.replace_extension(fmt::format("{}.bak", ext));
    if (ext.empty()) {
        // A name without an extension keeps its whole name and gains "." then ".bak".
        out = target;
        out += "..bak";
    }
    return out;
}

std::vector<AuthoringChangedFile> list_authoring_changed_files(const ChangedFilesReq& req) {
    const git::FileStatusGroups groups = git::repo_file_statuses(req.repo);
    std::vector<AuthoringChangedFile> out;
    for (const auto& e : groups.staged) out.push_back({e.path, e.status_code, true});
    if (req.staged_only) return out;
    for (const auto* group : {&groups.unstaged, &groups.untracked})
        for (const auto& e : *group) out.push_back({e.path, e.status_code, false});
    return out;
}

AuthoringFileContent read_authoring_file(const ReadFileReq& req) {
    const AuthoringTarget t = resolve_authoring_target(req.repo, req.file_rel);
    if (!stat_exists(t.target)) throw AppError::other(fmt::format("file not found: {}", req.file_rel));
    // The file itself, once links are resolved, must still be in the repository, and what is read
    // goes to a model: never a file of Git's folder (its configuration may hold credentials),
    // also not through a link.
    auto normalised = confine::normalize_relative(req.file_rel, {.trim = false, .allow_empty = true});
    std::expected<confine::Landing, int> landed = std::unexpected(EINVAL);
    if (normalised) landed = confine::land_beneath(t.root, *normalised);
    if (!landed || landed->escapes) throw AppError::invalid(fmt::format("invalid rel_path: {}", req.file_rel));
    if (landed->git_folder) throw AppError::invalid("target path cannot be inside .git");
    auto [content, truncated] = read_utf8_capped(*landed, req.max_bytes.value_or(kAuthoringReadLimit));
    const std::uint64_t bytes = content.size();
    return {req.repo, req.file_rel, std::move(content), bytes, truncated};
}

AuthoringWriteResult apply_generated_test(const TestApplyReq& req) {
    const AuthoringTarget t = resolve_authoring_target(req.repo, req.target_rel);
    confine::Landing landed = landing_to_write(t.root, req.target_rel);
    if (status_at(landed) && !req.overwrite)
        throw AppError::invalid(
            fmt::format("target already exists: {} (pass overwrite=true to replace)", req.target_rel));
    make_parents(landed);
    write_whole(landed, req.content);
    return written(req.repo, req.target_rel, t.target, req.content.size());
}

AuthoringWriteResult apply_doc_comments(const DocApplyReq& req) {
    const AuthoringTarget t = resolve_authoring_target(req.repo, req.file_rel);
    confine::Landing landed = landing_to_write(t.root, req.file_rel);
    std::optional<std::string> backup_path;
    if (req.backup && status_at(landed)) {
        // A backup asked for and not made stops the write: the file stays as it was. It is read
        // and written beside the file, in the folder the gate held.
        const fs::path backup = authoring_backup_path(t.target);
        auto opened = confine::open_landed_file(landed);
        std::expected<std::string, int> bytes =
            opened ? files::read_to_end(opened->get()) : std::unexpected(opened.error());
        if (!bytes) throw AppError::other(fmt::format("backup failed: {}", os_error_text(bytes.error())));
        try {
            (void)ide::ide_atomic_write_at(landed.parent.get(), backup.filename().string(), path_text(backup), *bytes,
                                           false, existing_mode(landed));
        } catch (const AppError& e) {
            throw AppError::other(fmt::format("backup failed: {}", e.text()));
        }
        backup_path = path_text(backup);
    }
    make_parents(landed);
    write_whole(landed, req.annotated);
    AuthoringWriteResult out = written(req.repo, req.file_rel, t.target, req.annotated.size());
    out.backup_path = std::move(backup_path);
    return out;
}

}  // namespace qm::ai

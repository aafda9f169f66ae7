#include "features/sync/tar_writer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/utf8.hpp"

namespace qm::sync {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kNameField = 100;
constexpr std::size_t kPrefixField = 155;

// `digits` octal digits with leading zeros, then a zero byte, at `at`.
void put_octal(char* header, std::size_t at, std::size_t digits, std::uint64_t value) {
    for (std::size_t i = digits; i-- > 0;) {
        header[at + i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    header[at + digits] = '\0';
}

// Where the name splits into prefix and name fields: the index of the "/" between them, or npos
// when it fits the name field alone. Throws when no split fits.
std::size_t split_point(std::string_view name) {
    if (name.size() <= kNameField) return std::string_view::npos;
    // The first "/" that leaves at most 100 bytes after it keeps the prefix shortest; a folder's
    // trailing "/" is no split point (it would leave the name field empty).
    for (std::size_t i = name.find('/'); i != std::string_view::npos && i <= kPrefixField; i = name.find('/', i + 1)) {
        if (i == 0 || i + 1 >= name.size()) continue;
        if (name.size() - i - 1 <= kNameField) return i;
    }
    throw AppError::other(fmt::format("tar entry path too long ({} bytes): {}", name.size(), name));
}

// Appends the entries of the open folder `dir`, each named `prefix` and its name. Every folder
// below is opened from its parent's descriptor without following a link, never by its joined
// name: a folder swapped for a link while the walk runs is never walked through (the link is left
// out, as links are), and so is a file the walk found regular (never waited on as a FIFO).
void append_folder(int dir, const std::string& prefix, std::string& out) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) throw AppError::io_errno(errno);
    platform::Dir entries(::fdopendir(listing));
    if (!entries) {
        const int code = errno;
        ::close(listing);
        throw AppError::io_errno(code);
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries.get());
        if (entry == nullptr) {
            if (errno != 0) throw AppError::io_errno(errno);
            break;
        }
        const std::string_view raw = entry->d_name;
        if (raw == "." || raw == "..") continue;
        std::string name = prefix + utf8::lossy(raw);
        std::replace(name.begin(), name.end(), '\\', '/');
        struct stat st {};
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) throw AppError::io_errno(errno);
        TarEntryMeta meta{(st.st_mode & 0111) != 0, static_cast<std::int64_t>(st.st_mtim.tv_sec)};
        if (S_ISREG(st.st_mode)) {
            auto size = static_cast<std::uint64_t>(st.st_size);
            // Refused on its size alone, before anything of it is read.
            if (size >= kTarSizeLimit)
                throw AppError::other(
                    fmt::format("tar entry too large ({} bytes, the limit is 8 GiB): {}", size, name));
            auto fd = files::open_regular_file_at(dir, entry->d_name, O_NOFOLLOW);
            if (!fd) throw AppError::io_errno(fd.error());
            auto bytes = files::read_to_end(fd->get());
            if (!bytes) throw AppError::io_errno(bytes.error());
            tar_write_header(out, name, bytes->size(), false, meta);
            out += *bytes;
            out.append((kBlock - bytes->size() % kBlock) % kBlock, '\0');
        } else if (S_ISDIR(st.st_mode)) {
            files::UniqueFd sub(::openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.valid()) {
                if (errno == ELOOP || errno == ENOTDIR) continue;  // no folder stands there any more
                throw AppError::io_errno(errno);
            }
            tar_write_header(out, name + "/", 0, true, meta);
            append_folder(sub.get(), name + "/", out);
        }
    }
}

}  // namespace

void tar_write_header(std::string& out, std::string_view name, std::uint64_t size, bool is_folder,
                      const TarEntryMeta& meta) {
    if (size >= kTarSizeLimit)
        throw AppError::other(fmt::format("tar entry too large ({} bytes, the limit is 8 GiB): {}", size, name));
    std::size_t split = split_point(name);
    char header[kBlock] = {};
    std::string_view prefix = split == std::string_view::npos ? std::string_view() : name.substr(0, split);
    std::string_view rest = split == std::string_view::npos ? name : name.substr(split + 1);
    std::copy(rest.begin(), rest.end(), header);
    std::copy(prefix.begin(), prefix.end(), header + 345);
    put_octal(header, 100, 7, is_folder || meta.executable ? 0755 : 0644);
    put_octal(header, 108, 7, 0);
    put_octal(header, 116, 7, 0);
    put_octal(header, 124, 11, is_folder ? 0 : size);
    std::uint64_t mtime =
        meta.mtime < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(meta.mtime), 077777777777);
    put_octal(header, 136, 11, mtime);
    std::fill(header + 148, header + 156, ' ');
    header[156] = is_folder ? '5' : '0';
    std::copy_n("ustar", 6, header + 257);
    header[263] = '0';
    header[264] = '0';
    unsigned sum = 0;
    for (char c : header) sum += static_cast<unsigned char>(c);
    put_octal(header, 148, 6, sum);
    header[155] = ' ';
    out.append(header, kBlock);
}

void tar_append_tree(const fs::path& base, const fs::path& folder, std::string& out) {
    const std::string& base_text = base.native();
    const std::string& folder_text = folder.native();
    const bool under_base = folder_text.compare(0, base_text.size(), base_text) == 0 &&
                            (base_text.empty() || base_text.back() == '/' || folder_text.size() == base_text.size() ||
                             folder_text[base_text.size()] == '/');
    if (!under_base) throw AppError::other("tar walk: strip prefix failed");
    std::string_view relative = std::string_view(folder_text).substr(base_text.size());
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    std::string prefix = utf8::lossy(relative);
    std::replace(prefix.begin(), prefix.end(), '\\', '/');
    if (!prefix.empty()) prefix += '/';
    const files::UniqueFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid()) throw AppError::io_errno(errno);
    append_folder(top.get(), prefix, out);
}

std::string tar_archive_of(const fs::path& folder) {
    std::string out;
    tar_append_tree(folder, folder, out);
    out.append(2 * kBlock, '\0');
    return out;
}

}  // namespace qm::sync

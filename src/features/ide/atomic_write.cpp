#include "features/ide/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"

namespace qm::ide {
namespace fs = std::filesystem;

std::uint64_t ide_atomic_write(const fs::path& target, std::string_view content, bool write_bom,
                               std::optional<mode_t> permissions) {
    const std::string shown = utf8::lossy(target.native());
    const fs::path name = target.filename();
    if (!target.has_parent_path() || name.empty() || name == "." || name == "..")
        throw AppError::invalid(fmt::format("no parent for {}", shown));
    const fs::path parent = target.parent_path();
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::invalid(fmt::format("parent directory missing for {}", shown));

    std::string bytes;
    bytes.reserve(content.size() + 3);
    if (write_bom) bytes += "\xEF\xBB\xBF";
    bytes += content;

    const fs::path temporary = parent / (utf8::lossy(name.native()) + ".qvx-tmp-" + uuid::new_v4_simple());
    files::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) throw AppError::io_errno(errno);
    auto fail = [&](int code) -> AppError {
        ::unlink(temporary.c_str());
        return AppError::io_errno(code);
    };
    if (auto written = files::write_all(fd.get(), bytes); !written) throw fail(written.error());
    int rc;
    while ((rc = ::fsync(fd.get())) != 0 && errno == EINTR) {
    }
    if (rc != 0) throw fail(errno);
    if (permissions && ::fchmod(fd.get(), *permissions & 07777) != 0) throw fail(errno);
    if (fd.close() != 0) throw fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw fail(errno);
    return bytes.size();
}

}  // namespace qm::ide

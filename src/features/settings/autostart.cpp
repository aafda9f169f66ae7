#include "features/settings/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/utf8.hpp"

namespace qm::settings {
namespace fs = std::filesystem;

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string error_text(const std::error_code& ec) { return os_error_text(ec.value()); }

// Creates or truncates `path` and writes `text` to disk before the caller renames it into place,
// so that a crash never leaves a half-written entry under the real name.
std::expected<void, std::string> write_synced(const fs::path& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return std::unexpected(os_error_text(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return std::unexpected(os_error_text(err));
    }
    ::close(fd);
    return {};
}

}  // namespace

std::expected<fs::path, std::string> autostart_entry_path() {
    auto config = dirs::config_dir();
    if (!config) return std::unexpected("The XDG config directory is unavailable.");
    return *config / "autostart" / "quillmoor.desktop";
}

bool autostart_entry_enabled(std::string_view text) {
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t nl = text.find('\n', i);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = utf8::trim_white_space(text.substr(i, nl - i));
        if (line == "X-GNOME-Autostart-enabled=false" || line == "Hidden=true") return false;
        i = nl + 1;
    }
    return true;
}

std::expected<fs::path, std::string> autostart_exec_path() {
    if (const char* appimage = std::getenv("APPIMAGE")) {
        std::string_view value(appimage);
        std::error_code ec;
        if (!value.empty() && value.front() == '/' && utf8::is_valid(value) && fs::is_regular_file(value, ec))
            return fs::path(value);
    }
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(error_text(ec));
    return self;
}

std::expected<std::string, std::string> write_autostart_entry(const fs::path& program) {
    const std::string& path = program.native();
    if (!utf8::is_valid(path)) return std::unexpected("The application path is not valid UTF-8.");
    std::string quoted = "\"";
    for (std::size_t i = 0; i < path.size();) {
        auto d = utf8::decode_at(path, i);
        if (is_control(d->value)) return std::unexpected("The application path contains a control character.");
        std::string_view ch(path.data() + i, d->length);
        i += d->length;
        switch (d->value) {
            case '"':
            case '$':
            case '`': quoted += "\\\\"; quoted += ch; break;
            case '%': quoted += "%%"; break;
            case '\\': quoted += "\\\\\\\\"; break;
            default: quoted += ch;
        }
    }
    quoted += '"';
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Quillmoor\n"
           "Comment=Start Quillmoor in the system tray at sign-in.\n"
           "Exec=" + quoted + " --autostart\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::expected<void, std::string> autostart_set_enabled(bool enabled) {
    auto entry = autostart_entry_path();
    if (!entry) return std::unexpected(entry.error());
    std::error_code ec;
    if (!enabled) {
        if (!fs::remove(*entry, ec) && ec) return std::unexpected(error_text(ec));
        return {};
    }
    auto program = autostart_exec_path();
    if (!program) return std::unexpected(program.error());
    auto text = write_autostart_entry(*program);
    if (!text) return std::unexpected(text.error());
    fs::path folder = entry->parent_path();
    if (folder.empty()) return std::unexpected("The autostart directory is unavailable.");
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(error_text(ec));
    fs::path partial = *entry;
    partial.replace_extension("partial");
    if (auto written = write_synced(partial, *text); !written) return written;
    fs::rename(partial, *entry, ec);
    if (ec) return std::unexpected(error_text(ec));
    return {};
}

std::expected<bool, std::string> autostart_status_read() {
    auto entry = autostart_entry_path();
    if (!entry) return std::unexpected(entry.error());
    int fd = ::open(entry->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        return std::unexpected(os_error_text(errno));
    }
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A folder where the entry should be ends here (EISDIR), never as an empty entry.
            int err = errno;
            ::close(fd);
            return std::unexpected(os_error_text(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!utf8::is_valid(text)) return std::unexpected("stream did not contain valid UTF-8");
    return autostart_entry_enabled(text);
}

}  // namespace qm::settings

#include "core/error/app_error.hpp"

#include <cstring>
#include <string>
#include <utility>

namespace qm {
namespace {

std::string_view prefix_of(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Git: return "git error: ";
        case ErrorKind::Io: return "io error: ";
        case ErrorKind::TomlDe: return "toml parse error: ";
        case ErrorKind::TomlSer: return "toml serialize error: ";
        case ErrorKind::Json: return "json error: ";
        case ErrorKind::Walk: return "walkdir error: ";
        case ErrorKind::Sqlite: return "sqlite error: ";
        case ErrorKind::RepoNotFound: return "repo not found at ";
        case ErrorKind::Invalid: return "invalid argument: ";
        case ErrorKind::Other: return "";
    }
    return "";
}

// glibc offers the GNU strerror_r (returns the text) unless the XSI one is asked for; these two
// overloads accept whichever of the two the headers declare.
[[maybe_unused]] const char* strerror_result(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }

}  // namespace

// Every template puts the payload last, so the text is a fixed prefix plus the payload. The
// payload is appended, never used as a format string: braces in it stay as they are.
AppError::AppError(ErrorKind kind, std::string payload)
    : kind_(kind), payload_(std::move(payload)) {
    std::string_view prefix = prefix_of(kind_);
    text_.reserve(prefix.size() + payload_.size());
    text_.append(prefix);
    text_.append(payload_);
}

AppError AppError::io_errno(int err) { return io(os_error_text(err)); }

std::string os_error_text(int err) {
    // The code the file readers of core/platform answer for a FIFO, a device or a socket.
    if (err == -1) return "not a regular file";
    char buf[256] = {};
    const char* text = strerror_result(::strerror_r(err, buf, sizeof buf), buf);
    std::string out = text && *text ? text : "Unknown error " + std::to_string(err);
    out += " (os error ";
    out += std::to_string(err);
    out += ")";
    return out;
}

}  // namespace qm

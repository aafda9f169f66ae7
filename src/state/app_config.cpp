#include "state/app_config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "error/app_error.hpp"
#include "state/paths.hpp"

namespace qm::state {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> read_text_list(const toml::table& doc, std::string_view key) {
    std::vector<std::string> out;
    const toml::node* node = doc.get(key);
    if (!node) return out;
    const toml::array* items = node->as_array();
    if (!items) throw AppError::toml_de(fmt::format("invalid type for `{}`: expected a list of strings", key));
    for (const auto& item : *items) {
        auto text = item.value<std::string>();
        if (!item.is_string() || !text)
            throw AppError::toml_de(fmt::format("invalid type for `{}`: expected a list of strings", key));
        out.push_back(std::move(*text));
    }
    return out;
}

std::uint32_t read_u32(const toml::table& doc, std::string_view key, std::uint32_t fallback) {
    const toml::node* node = doc.get(key);
    if (!node) return fallback;
    const auto* number = node->as_integer();
    if (!number) throw AppError::toml_de(fmt::format("invalid type for `{}`: expected an integer", key));
    std::int64_t v = number->get();
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max())
        throw AppError::toml_de(fmt::format("invalid value for `{}`: {} is out of range", key, v));
    return static_cast<std::uint32_t>(v);
}

std::string read_whole_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw AppError::io_errno(errno);
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw AppError::io_errno(err);
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

AppConfig read_config_file() {
    fs::path path = config_file_path();
    AppConfig config;
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec) return config;

    std::string text = read_whole_file(path);
    toml::table doc;
    try {
        doc = toml::parse(text, path.string());
    } catch (const toml::parse_error& e) {
        throw AppError::toml_de(std::string(e.description()));
    }
    config.roots = read_text_list(doc, "roots");
    config.extra_paths = read_text_list(doc, "extra_paths");
    config.max_depth = read_u32(doc, "max_depth", config.max_depth);
    config.auto_fetch_interval_secs = read_u32(doc, "auto_fetch_interval_secs", config.auto_fetch_interval_secs);
    return config;
}

}  // namespace qm::state

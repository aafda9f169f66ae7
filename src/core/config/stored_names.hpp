#pragma once
// Size and shape limits for the hosts, names and URLs the program stores from what it is asked
// (config.toml, the global Git configuration, keyring items). They are checked before anything
// is written, so that a value no server or account can have is refused with an error the user
// can act on instead of being written, perhaps megabytes of it, into the user's files.
#include <cstddef>
#include <string_view>

namespace qm::credentials {

inline constexpr std::size_t kMaxHostBytes = 253;  // the longest name DNS allows
inline constexpr std::size_t kMaxNameBytes = 256;
inline constexpr std::size_t kMaxUrlBytes = 2048;

// Throws AppError Invalid unless `host` is a host name (letters of any script, digits, '-', '_'
// and '.', at most 253 bytes) or an IPv6 address in brackets, either followed by ':' and a port
// number from 1 to 65535 or by nothing. `what` names the value in the error.
void check_stored_host(std::string_view host, std::string_view what = "host");

// Throws AppError Invalid when `name` is longer than 256 bytes, is not UTF-8 text, or holds a
// control character (C0, DEL or C1).
void check_stored_name(std::string_view name, std::string_view what);

// Throws AppError Invalid when `url` is longer than 2048 bytes, or when it reads as a URL whose
// host is longer than 253 bytes. What else a URL may hold is its parser's to judge.
void check_stored_url_size(std::string_view url, std::string_view what);

// Throws AppError Invalid when `text` holds a control character (C0, DEL or C1).
void check_no_control_characters(std::string_view text, std::string_view what);

}  // namespace qm::credentials

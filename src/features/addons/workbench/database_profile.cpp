/*
 * Builds the stored form of a database profile field by field in a fresh record, so a field left
 * unassigned keeps its default. validate_database_profile branches on the driver: SQLite needs a
 * path and returns early, while the server drivers need host, database and username before the TLS
 * rule is judged. Text checks run on trimmed values and measure length in bytes. The first failed
 * check throws, so the order of checks decides which message the user gets.
 */
#include "features/addons/workbench/database_profile.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::addons {

namespace {

[[noreturn]] void refuse(std::string text) { throw AppError::invalid(std::move(text)); }

// Walks code points rather than bytes because 0x80 to 0x9F also occur as continuation bytes: "À"
// is C3 80, and a byte test would reject it for the 80.
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = utf8::decode_at(text, i);
        if (!cp) return true;  // not UTF-8 at all
        if (cp->value <= 0x1F || (cp->value >= 0x7F && cp->value <= 0x9F)) return true;
        i += cp->length;
    }
    return false;
}

bool has_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = utf8::decode_at(text, i);
        if (!cp) return true;
        const std::string_view one = text.substr(i, cp->length);
        // Trimming a single code point leaves nothing exactly when it is white space, so this
        // finds inner spaces that trimming the whole text would leave.
        if (utf8::trim_white_space(one).empty()) return true;
        i += cp->length;
    }
    return false;
}

bool is_profile_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
               c == '-' || c == '_';
    });
}

}  // namespace

std::string required_profile_field(const std::optional<std::string>& value, std::string_view label, std::size_t max) {
    // An absent value becomes the empty text, so absent, empty and blank input share one refusal.
    const std::string trimmed(utf8::trim_white_space(value.value_or("")));
    if (trimmed.empty() || trimmed.size() > max || has_control_character(trimmed))
        refuse(fmt::format("The database {} is required and must be at most {} characters.", label, max));
    return trimmed;
}

bool is_loopback_database_host(std::string_view host) {
    std::string lower(host);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "localhost" || lower == "127.0.0.1" || lower == "::1";
}

DatabaseProfileInput validate_database_profile(DatabaseProfileInput input) {
    DatabaseProfileInput out;
    out.name = std::string(utf8::trim_white_space(input.name));
    if (!is_profile_name(out.name))
        refuse("Database profile names must use letters, numbers, spaces, dots, dashes, or underscores.");
    out.driver = input.driver;
    if (input.driver == DatabaseDriver::sqlite) {
        std::string path = required_profile_field(input.sqlitePath, "SQLite path", 240);
        // front() is valid because required_profile_field never returns an empty text.
        // "data/app.db" passes, "C:\app.db" fails on its colon, and ".." is refused anywhere, even
        // in "a..b".
        if (path.front() == '/' || path.front() == '\\' || path.find("..") != std::string::npos ||
            path.find(':') != std::string::npos)
            refuse("SQLite paths must be repository-relative and confined to the open repository.");
        std::ranges::replace(path, '\\', '/');
        out.sqlitePath = std::move(path);
        out.tls = false;
        return out;
    }
    out.host = required_profile_field(input.host, "host", 253);
    // A port has its own field, so "db.example:5432" is refused here.
    if (out.host->find_first_of("/:@\\") != std::string::npos || has_white_space(*out.host))
        refuse("Database hosts must be exact hostnames or IP addresses, not connection URLs.");
    out.database = required_profile_field(input.database, "database name", 128);
    out.username = required_profile_field(input.username, "username", 128);
    // Judged on the trimmed host, since surrounding spaces would defeat the exact comparison.
    if (!input.tls && !is_loopback_database_host(*out.host)) refuse("TLS may be disabled only for a loopback database.");
    out.port = input.port.value_or(input.driver == DatabaseDriver::postgresql ? 5432 : 3306);
    out.tls = input.tls;
    return out;
}

}  // namespace qm::addons

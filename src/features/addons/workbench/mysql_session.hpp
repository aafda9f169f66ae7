#pragma once
// The MySQL and MariaDB side of the database workbench (the MariaDB client library). The
// connection always goes over TCP to the profile's host and port (a "localhost" would otherwise
// mean a local socket file of the client's choosing), without multi-statements, with TLS
// verified against the host name when the profile asks for it and none when it does not, in
// UTF-8 and UTC. Connecting is bounded by 10 seconds; a statement past its time is stopped with
// KILL QUERY from a second connection of the same profile.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/addons/workbench/server_session.hpp"

namespace qm::addons {

// Throws AppError Invalid "The MySQL connection timed out." or Other with the "MySQL connection"
// failure text.
std::unique_ptr<ServerSession> connect_mysql_profile(const DatabaseProfileInput& profile,
                                                     const std::optional<std::string>& password);

// A value in the server's text form turned into its display text by the type name; the zero date
// reads as NULL. Throws AppError Other with the "MySQL value decoding" failure text.
std::string render_mysql_cell(std::string_view type, const std::optional<std::string>& value);

}  // namespace qm::addons

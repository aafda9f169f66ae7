#pragma once
// The PostgreSQL side of the database workbench (libpq). A profile alone says where a
// connection goes: every option the client would otherwise take from the environment or a
// service file and that could send it elsewhere, weaken its TLS or change how the server runs
// the statement (the host's address, the server options, the TLS mode and roots, encryption
// through GSS) is set from the profile or fixed here. Connecting is bounded by 10 seconds, and a
// statement runs through the extended protocol, which carries exactly one.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/addons/workbench/server_session.hpp"

namespace qm::addons {

// Throws AppError Invalid "The PostgreSQL connection timed out." or Other with the
// "PostgreSQL connection" failure text.
std::unique_ptr<ServerSession> connect_postgres_profile(const DatabaseProfileInput& profile,
                                                        const std::optional<std::string>& password);

// A value as the server writes it in text (the session asks for ISO dates in UTC, hexadecimal
// byte strings and shortest floats) turned into its display text by the type's upper-case name.
// Throws AppError Other with the "PostgreSQL value decoding" failure text.
std::string render_postgres_cell(std::string_view type, const std::optional<std::string>& value);

}  // namespace qm::addons

#pragma once
// Reading a bridge route's JSON request body into the route's body record, and the plain-text
// refusals a client gets when it cannot be read: 415 for a body not sent as JSON, 400 for a body
// that could not be received or is not well-formed JSON, 413 past the server's length limit,
// 422 for JSON that is not the route's record. The route's handler runs only on a record.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/records/read_error.hpp"
#include "core/records/record.hpp"

namespace qm::bridge {

// What the client receives instead of the route's answer (content type
// "text/plain; charset=utf-8").
struct BodyRejection {
    int status = 0;
    std::string text;

    bool operator==(const BodyRejection&) const = default;
};

inline constexpr std::string_view kBodyRejectionContentType = "text/plain; charset=utf-8";

// True for "application/json" and the "application/…+json" types, in any case, parameters
// (such as a charset) allowed. An absent header is not JSON.
bool is_json_content_type(std::string_view content_type);

// 415: the request did not say it carries JSON.
BodyRejection unsupported_content_type();
// The body could not be received: 413 when the server's length limit stopped it (cause
// "length limit exceeded"), 400 with the cause otherwise.
BodyRejection body_not_received(std::string_view cause, bool length_limit_exceeded = false);

// The refusal for a failure while reading `body` into a record: 400 for a syntax failure of the
// document (extra array elements included), 422 otherwise, the failing value's path ("plan[1]",
// "dest.kind") placed before the reader's text when the failure lies inside the body.
BodyRejection rejection_for(std::string_view body, const records::ReadError& error, bool syntax);

// Where a failure at 1-based line/column (the byte the column counts up to) lies inside a
// well-formed JSON document: keys from the top joined by ".", a list position as "[i]" right
// after its key; empty when it concerns the document as a whole.
std::string json_path_at(std::string_view body, std::size_t line, std::size_t column);

// Checks that `body` is one well-formed JSON document; throws ReadError with the syntax text.
void check_json_syntax(std::string_view body);

template <class T>
std::expected<T, BodyRejection> read_body(std::string_view content_type, std::string_view body) {
    if (!is_json_content_type(content_type)) return std::unexpected(unsupported_content_type());
    try {
        check_json_syntax(body);
    } catch (const records::ReadError& e) {
        return std::unexpected(rejection_for(body, e, true));
    }
    try {
        return records::from_json<T>(body);
    } catch (const records::ReadError& e) {
        // A record given as an array with more elements than it has keys is refused by the
        // reader as trailing characters: a syntax failure of the document, as the rules say.
        return std::unexpected(rejection_for(body, e, e.message() == "trailing characters"));
    }
}

}  // namespace qm::bridge

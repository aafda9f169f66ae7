#pragma once
// The HTTP client the team integrations send with: one User-Agent ("quillmoor/<name>") and one
// limit on each whole exchange, from connecting until the answer's body has been read, and
// nothing else of its own. A new one is made for every call; the limit is a member so that a
// test can shorten it.
//
// What a caller learns of a failed exchange: whether the answer's head had come (and with which
// status), so that "could not send or got no answer" and "the answer broke off" can be told
// apart.
#include <chrono>
#include <optional>
#include <string>

#include "core/platform/http_client.hpp"

namespace qm::integrations {

struct ServiceClient {
    std::string name;  // the User-Agent after "quillmoor/"
    std::chrono::milliseconds limit;

    // One exchange with the client's settings; the final answer, its body held in memory.
    // Throws http::TransportError; `head_status`, when given, is set once the head has come.
    http::Response send(http::Request request, std::optional<long>* head_status = nullptr) const;
};

}  // namespace qm::integrations

/*
 * Sends one request under the client's own name and time limit, whatever the request itself asked
 * for.
 */
#include "features/integrations/service_client.hpp"

#include <algorithm>

namespace qm::integrations {

http::Response ServiceClient::send(http::Request request, std::optional<long>* head_status) const {
    request.timeout = limit;
    request.connect_timeout = std::min(request.connect_timeout, limit);
    request.user_agent.reset();
    if (head_status) {
        // Cleared first, so a status left from an earlier call cannot pass for this one's.
        head_status->reset();
        request.on_head = [head_status](long status) { *head_status = status; };
    }
    return http::Client(name).send(request);
}

}  // namespace qm::integrations

/*
 * Holds request bodies and headers for the guard and the routes, and turns JSON reply values into
 * text. A body is pulled from its source once and then measured against each caller's limit from
 * the kept bytes, while a JSON reply may travel as a value until write_json_body writes it.
 */
#include "features/bridge/server/exchange.hpp"

#include "core/platform/text_case.hpp"

namespace qm::bridge {

bool is_readable_header_value(std::string_view value) {
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

RequestBody RequestBody::of(std::string bytes) {
    auto kept = std::make_shared<std::string>(std::move(bytes));
    return RequestBody([kept](std::string& into, std::size_t cap) {
        // One byte past the cap goes over when there is more, which lets read() tell an overlong
        // body from a broken one.
        into.append(kept->substr(0, cap + 1));
        return kept->size() <= cap;
    });
}

RequestBody::Outcome RequestBody::read(std::size_t limit) {
    if (!received_) {
        received_ = true;
        complete_ = source_(bytes_, kMaxReceived);
        // Incomplete with more than kMaxReceived bytes means too long; incomplete with no more
        // than that means the source failed.
        failed_ = !complete_ && bytes_.size() <= kMaxReceived;
    }
    if (failed_) return Outcome::Failed;
    if (!complete_ || bytes_.size() > limit) return Outcome::TooLarge;
    return Outcome::Read;
}

std::optional<std::string_view> BridgeRequest::header(std::string_view name) const {
    // The first match decides: if its value is unreadable, a later header of the same name is not
    // tried.
    for (const auto& [key, value] : headers)
        if (utf8::ascii_iequals(key, name)) return is_readable_header_value(value) ? std::optional<std::string_view>(value) : std::nullopt;
    return std::nullopt;
}

bool BridgeRequest::has_header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (utf8::ascii_iequals(key, name)) return true;
    return false;
}

BridgeHttpReply json_http_reply(int status, const std::string& compact_json) {
    return BridgeHttpReply{status, "application/json", compact_json, {}};
}

BridgeHttpReply json_value_reply(int status, nlohmann::json value) {
    BridgeHttpReply reply{status, "application/json", "", {}};
    reply.value = std::move(value);
    return reply;
}

void write_json_body(BridgeHttpReply& reply) {
    if (!reply.value) return;
    // Git's output may hold bytes that are not UTF-8; they go out as U+FFFD rather than failing
    // the whole reply.
    reply.body = reply.value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Dropped once written, so that a second call leaves the body alone.
    reply.value.reset();
}

}  // namespace qm::bridge

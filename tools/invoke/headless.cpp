/*
 * Turns events and notifications into JSON objects, one to a line, on the stream HeadlessApp was
 * given. Its methods build the whole text before calling LineWriter, so a payload that cannot be
 * serialised leaves no partial line. That failure goes back to the caller as the return value.
 */
#include "headless.hpp"

#include <cstdlib>

#include "core/call/wire.hpp"
#include "core/platform/termination.hpp"

namespace qm::invoke {

void LineWriter::write(std::FILE* stream, std::string_view line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void LineWriter::flush_and_exit(int code) {
    mutex_.lock();  // never released: the process ends here
    std::fflush(nullptr);
    termination::wait_out_an_ending();
    // Skips static destructors, so threads still running never meet destroyed statics; it need not
    // flush stdio either, hence the explicit flush above.
    std::_Exit(code);
}

bool HeadlessApp::emit(std::string_view event, const call::Json& payload) {
    try {
        auto text = call::to_wire(call::Json{{"event", std::string(event)}, {"payload", payload}});
        if (!text) return false;
        writer_.write(stream_, *text);
        return true;
    } catch (...) {
        return false;
    }
}

// The payload is spliced in unparsed, so it must already be one JSON value without line breaks:
// event "a" with {} gives {"event":"a","payload":{}}.
bool HeadlessApp::emit_json(std::string_view event, const std::string& payload_json) {
    try {
        // The payload's text as it was written, keys in their order; the name as a JSON string.
        auto name = call::to_wire(call::Json(std::string(event)));
        if (!name) return false;
        writer_.write(stream_, "{\"event\":" + *name + ",\"payload\":" + payload_json + "}");
        return true;
    } catch (...) {
        return false;
    }
}

// Empty result means written; otherwise it holds the error text.
std::optional<std::string> HeadlessApp::notify(std::string_view title, std::string_view body) {
    try {
        auto text = call::to_wire(
            call::Json{{"notification", {{"title", std::string(title)}, {"body", std::string(body)}}}});
        if (!text) return text.error();
        writer_.write(stream_, *text);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace qm::invoke

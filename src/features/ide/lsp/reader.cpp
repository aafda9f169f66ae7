/*
 * Consumes what a language server writes on its two output pipes and files it in the shared
 * channel. The reader loop decodes one message at a time: those with a method are recorded as
 * events, cached if they are diagnostics and answered if they carry an id, and the rest are
 * matched by id to a waiting request. Events, diagnostics and pending answers each have their own
 * lock in the channel, held only for the update. The second loop cuts standard error into lines
 * and keeps the latest as the last error. Both end with their pipe and let no standard exception
 * out of the thread.
 */
#include "features/ide/lsp/reader.hpp"

#include <cstring>
#include <limits>

#include "core/platform/time_text.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/lsp/framing.hpp"
#include "features/ide/tool_runner.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

// How long the reader waits to hand its answer to a server's request over.
constexpr std::chrono::milliseconds kReplyTimeout{5000};
// Of a standard-error line only this much is looked at; the rest is read and dropped.
constexpr std::size_t kStderrLineKeep = 8192;
constexpr std::size_t kStderrShown = 200;

std::string now_text() {
    return time_text::utc_offset_text(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

// The settings the css, json and html servers read their validation from, per section.
json validation_settings(std::string_view server_language, const json& item) {
    // A null pointer becomes JSON null, the answer for any other server, section or malformed
    // item. The section decides the shape, not the language: a json server asking for "css" gets
    // the css settings.
    if (server_language != "css" && server_language != "json" && server_language != "html") return nullptr;
    if (!item.is_object()) return nullptr;
    auto section = item.find("section");
    if (section == item.end() || !section->is_string()) return nullptr;
    const std::string& name = section->get_ref<const std::string&>();
    if (name == "css" || name == "scss" || name == "less") return {{"validate", true}};
    if (name == "html") return {{"validate", {{"scripts", true}, {"styles", true}}}};
    if (name == "json") return {{"validate", {{"enable", true}}}};
    return nullptr;
}

void record_event(LanguageServerChannel& ch, const json& message, const std::string& method) {
    LanguageServerEvent event;
    event.repo_path = ch.repo_path;
    event.language = ch.language;
    auto id = message.find("id");
    // The presence of an id makes it a request, whatever the id's type, which is the same test the
    // handler uses to decide on a reply.
    event.kind = id != message.end() ? "request" : "notification";
    event.category = std::string(lsp_event_category(method));
    event.method = method;
    event.received_at = now_text();
    if (id != message.end()) event.id = *id;
    if (auto params = message.find("params"); params != message.end()) event.params = *params;
    // The event is filled in before the lock is taken; numbering and appending share one hold, so
    // the queue's order and the sequence numbers agree.
    std::lock_guard guard(ch.event_lock);
    // At its maximum the counter stays put, as wrapping to 0 would make new events look older than
    // those before.
    if (ch.event_sequence < std::numeric_limits<std::uint64_t>::max()) ++ch.event_sequence;
    event.sequence = ch.event_sequence;
    ch.events.push_back(std::move(event));
    while (ch.events.size() > kLspEventLimit) ch.events.pop_front();
}

// Keeps one record per document URI, and a new publication replaces the old one whole, so an empty
// list clears the problems shown earlier. Messages without a textual URI are ignored, as there is
// no key to file them under.
void cache_diagnostics(LanguageServerChannel& ch, const json& message) {
    auto params = message.find("params");
    if (params == message.end() || !params->is_object()) return;
    auto uri = params->find("uri");
    if (uri == params->end() || !uri->is_string()) return;
    LanguageServerDiagnostics record;
    record.repo_path = ch.repo_path;
    record.language = ch.language;
    record.uri = uri->get<std::string>();
    if (auto list = params->find("diagnostics"); list != params->end() && list->is_array()) {
        const std::size_t total = list->size();
        // Only the first entries up to the limit are copied, but the count below still tells how
        // many the server sent, and `truncated` is set when the two differ because of the limit.
        const std::size_t kept = std::min(total, kLspDiagnosticsPerDocument);
        record.diagnostics.assign(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(kept));
        record.diagnostic_count = static_cast<std::uint32_t>(std::min<std::size_t>(total, std::numeric_limits<std::uint32_t>::max()));
        record.truncated = total > kLspDiagnosticsPerDocument;
    }
    if (auto version = params->find("version"); version != params->end()) {
        // In nlohmann::json an unsigned number also passes is_number_integer(), hence the second
        // test. An unsigned value above the signed 64-bit maximum leaves the version unset instead
        // of turning negative.
        if (version->is_number_integer() && !version->is_number_unsigned()) record.version = version->get<std::int64_t>();
        else if (version->is_number_unsigned() &&
                 version->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            record.version = static_cast<std::int64_t>(version->get<std::uint64_t>());
    }
    // A document outside the root gets no relative path, but its record is still kept under the
    // URI.
    record.rel_path = lsp_uri_rel_path(ch.root, record.uri);
    record.updated_at = now_text();
    std::lock_guard guard(ch.diagnostics_lock);
    ch.diagnostics.insert_or_assign(record.uri, std::move(record));
}

// Fills a slot that the waiting side must have put into `pending` beforehand; it never adds one,
// so late answers cannot pile up.
void file_response(LanguageServerChannel& ch, std::uint64_t id, const json& message) {
    std::lock_guard guard(ch.pending_lock);
    auto waiting = ch.pending.find(id);
    if (waiting == ch.pending.end()) return;  // nobody waits for it (any more): dropped
    waiting->second = message;
    // Waiters for different ids can share this condition, so all are woken and each has to look at
    // its own slot.
    ch.pending_filed.notify_all();
}

}  // namespace

std::string_view lsp_event_category(std::string_view method) {
    if (method == "textDocument/publishDiagnostics") return "diagnostics";
    if (method == "$/progress") return "progress";
    // The shortest prefixes below, "window/" and "client/", have seven characters, so nothing
    // shorter can match.
    if (method.size() < 7) return "protocol";
    if (method.starts_with("window/")) return "window";
    if (method.starts_with("telemetry/")) return "telemetry";
    if (method.starts_with("workspace/")) return "workspace";
    if (method.starts_with("client/")) return "client";
    return "protocol";
}

// Depends only on its arguments and sends nothing. The id is handed back as received, number or
// string, because the server matches the reply by it.
json build_lsp_reply(std::string_view language, std::string_view method, const json& message, const json& id) {
    json result = nullptr;
    if (method == "workspace/applyEdit") {
        result = {{"applied", false},
                  {"failureReason", "QVX requires explicit approval before applying language server workspace edits"}};
    } else if (method == "workspace/workspaceFolders") {
        result = json::array();
    } else if (method == "workspace/configuration") {
        // The answer is positional: for a css server, items with the sections "css" and "other"
        // give [{"validate": true}, null]. An item without settings must still get its null, or
        // later values would shift to the wrong item.
        result = json::array();
        auto params = message.find("params");
        if (params != message.end() && params->is_object()) {
            auto items = params->find("items");
            if (items != params->end() && items->is_array())
                for (const json& item : *items) result.push_back(validation_settings(language, item));
        }
    }
    return {{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

std::optional<std::string> lsp_uri_rel_path(const fs::path& root, std::string_view uri) {
    auto parsed = url::parse(uri);
    if (!parsed || parsed->opaque_path || !parsed->path.starts_with('/')) return std::nullopt;
    if (parsed->host && !parsed->host->empty() && *parsed->host != "localhost") return std::nullopt;
    const fs::path file(url::percent_decode(parsed->path));
    auto r = root.begin(), f = file.begin();
    for (; r != root.end(); ++r, ++f) {
        if (r->empty()) continue;
        if (f == file.end() || *r != *f) return std::nullopt;
    }
    std::string rel;
    for (; f != file.end(); ++f) {
        if (f->empty()) continue;
        if (!rel.empty()) rel += '/';
        rel += utf8::lossy(f->string());
    }
    return rel;
}

// The method is looked at before the id: a server's request carries an id from the server's own
// numbering, and treating it as an answer could wake a request of ours with the same number.
void handle_lsp_message(LanguageServerChannel& ch, const json& message) {
    ch.touch_activity();
    if (!message.is_object()) return;
    auto method = message.find("method");
    if (method != message.end() && method->is_string()) {
        const std::string name = method->get<std::string>();
        record_event(ch, message, name);
        if (name == "textDocument/publishDiagnostics") cache_diagnostics(ch, message);
        if (auto id = message.find("id"); id != message.end()) {
            // Sent from the reader's own thread, so no further output is read until it returns;
            // kReplyTimeout bounds that wait. A failed reply is noted and reading goes on.
            auto sent = ch.send(build_lsp_reply(ch.language, name, message, *id), kReplyTimeout);
            if (!sent) ch.set_last_error("language server response write failed: " + sent.error());
        }
        return;
    }
    // An answer's id: a whole number from 0 up (a string, a fraction or a negative one is no id of ours).
    auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer()) return;
    // Parsed numbers from 0 up are stored as unsigned, but a message built in code may hold a
    // signed one, so both forms are accepted.
    if (id->is_number_unsigned()) file_response(ch, id->get<std::uint64_t>(), message);
    else if (id->get<std::int64_t>() >= 0) file_response(ch, static_cast<std::uint64_t>(id->get<std::int64_t>()), message);
}

// The shared pointer keeps the channel alive for as long as this thread runs, even after the
// registry has dropped its entry. An exception leaving a thread's function would end the program,
// hence the outer catch.
void lsp_reader_loop(std::shared_ptr<LanguageServerChannel> channel, process::PipeEnd output) {
    try {
        LspMessageReader reader(output);
        for (;;) {
            auto message = reader.next();
            if (!message) {
                // Any framing or parse failure ends the loop, with no attempt to find the next
                // message.
                channel->set_read_failure("language server read failed: " + message.error());
                return;
            }
            if (!*message) return;
            handle_lsp_message(*channel, **message);
        }
    } catch (const std::exception& e) {
        channel->set_read_failure(std::string("language server read failed: ") + e.what());
    }
}

void pump_language_server_stderr(std::shared_ptr<LanguageServerChannel> channel, process::PipeEnd errors) {
    try {
        char buf[8192];
        std::string line;
        bool overlong = false;
        // Blank lines are passed over, so they do not wipe an earlier message; the state is reset
        // either way for the next line.
        auto finish_line = [&] {
            std::string text = utf8::lossy(line);
            std::string_view trimmed = utf8::trim_white_space(text);
            if (!trimmed.empty()) channel->set_last_error(truncate_utf8(trimmed, kStderrShown).text);
            line.clear();
            overlong = false;
        };
        for (;;) {
            auto n = errors.read_some(buf, sizeof buf);
            // A read error ends the pump just as an end of file does, without a message of its
            // own.
            if (!n || *n == 0) break;
            std::string_view chunk(buf, *n);
            // One read may hold several lines or part of one: "a\nb" reports "a" and leaves "b" in
            // `line` until more arrives.
            while (!chunk.empty()) {
                const std::size_t nl = chunk.find('\n');
                std::string_view part = chunk.substr(0, nl);
                if (!overlong) {
                    // `line` never exceeds the limit, so this cannot go below zero. With 8000
                    // bytes kept and 500 arriving, room is 192: that many are added and the rest
                    // of the line is skipped.
                    const std::size_t room = kStderrLineKeep - line.size();
                    line.append(part.substr(0, room));
                    overlong = part.size() > room;
                }
                if (nl == std::string_view::npos) break;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                finish_line();
                chunk.remove_prefix(nl + 1);
            }
        }
        // The last line may end with the pipe instead of a newline, and it is often the one that
        // tells why the server stopped.
        if (!line.empty()) finish_line();
    } catch (const std::exception&) {
        // Out of memory or the like: the pipe closes with this thread; nothing else to report.
    }
}

}  // namespace qm::ide

/*
 * Talks to a language server that is already running; nothing here starts one. Both senders look
 * up the entry and check its exit state under the registry lock, keep a shared pointer to its
 * channel, and release the lock before they write. A request also registers its id in the
 * channel's pending map, then sleeps until the answer is filed there or the deadline passes. A
 * notification awaits no answer and looks the entry up again to report its status.
 */
#include "features/ide/lsp/requests.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/lsp/registry.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

using Clock = std::chrono::steady_clock;

// The second range goes past ASCII, so controls that take two bytes in UTF-8, such as U+0085, are
// caught too.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

AppError not_running(std::string_view language) {
    return AppError::invalid(fmt::format("{} language server is not running", language));
}

// Returns the error for the caller to throw. The last-error slot is given a copy first, because
// the text is then moved into the error.
AppError write_failed(LanguageServerChannel& ch, const std::string& why) {
    std::string text = "language server write failed: " + why;
    ch.set_last_error(text);
    return AppError::other(std::move(text));
}

// The running entry's channel, with `take_id` a fresh request id registered as awaited before
// anything is written (so an answer that comes at once is not dropped).
struct Target {
    // Shared ownership keeps the channel alive after the registry lock is released, even if a
    // start replaces the entry meanwhile.
    std::shared_ptr<LanguageServerChannel> channel;
    std::uint64_t id = 0;
};

// Lookup, exit check and id all happen under one hold of the registry lock, so concurrent callers
// do not read and raise the counter at the same time.
Target running_target(const fs::path& root, std::string_view language, bool take_id) {
    LanguageServerRegistry& registry = language_server_registry();
    std::lock_guard guard(registry.lock);
    auto it = registry.entries.find(lsp_registry_key(root, language));
    if (it == registry.entries.end()) throw not_running(language);
    LanguageServerProcess& entry = it->second;
    if (language_server_exit_status(entry).status != "running") throw not_running(language);
    Target t{entry.channel, 0};
    if (take_id) {
        if (entry.request_counter < std::numeric_limits<std::uint64_t>::max()) ++entry.request_counter;
        t.id = entry.request_counter;
        // Taken while the registry lock is held, so code that holds the pending lock must not go
        // on to take the registry lock.
        std::lock_guard pending(t.channel->pending_lock);
        // An empty optional means "awaited, not yet answered"; the waiting request tests for a
        // value.
        t.channel->pending[t.id] = std::nullopt;
    }
    return t;
}

void forget(LanguageServerChannel& ch, std::uint64_t id) {
    std::lock_guard guard(ch.pending_lock);
    ch.pending.erase(id);
}

}  // namespace

// The limit counts bytes after trimming: 80 two-byte characters pass, 81 do not. " a/b " yields
// "a/b", while "a b" stops at index 1 and is refused.
std::string validate_lsp_method(std::string_view method) {
    std::string_view trimmed = utf8::trim_white_space(method);
    bool ok = !trimmed.empty() && trimmed.size() <= 160 && utf8::is_valid(trimmed);
    for (std::size_t i = 0; ok && i < trimmed.size();) {
        auto cp = utf8::decode_at(trimmed, i);
        ok = cp && !utf8::is_white_space(cp->value) && !is_control(cp->value);
        if (cp) i += cp->length;
    }
    if (!ok) throw AppError::invalid("invalid language server method");
    return std::string(trimmed);
}

// For example, 0 becomes 250 and 60000 becomes 30000.
std::chrono::milliseconds lsp_request_timeout(std::optional<std::uint64_t> timeout_ms) {
    if (!timeout_ms) return std::chrono::milliseconds(5000);
    return std::chrono::milliseconds(std::clamp<std::uint64_t>(*timeout_ms, 250, 30000));
}

IdeLspResponse lsp_send_request(const fs::path& root, std::string_view language, const std::string& method,
                                const std::optional<json>& params, std::optional<std::uint64_t> timeout_ms) {
    const auto timeout = lsp_request_timeout(timeout_ms);
    Target target = running_target(root, language, /*take_id=*/true);
    LanguageServerChannel& ch = *target.channel;
    const json request = {{"id", target.id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params.value_or(nullptr)}};
    if (auto sent = ch.send(request, timeout); !sent) {
        forget(ch, target.id);
        throw write_failed(ch, sent.error());
    }

    IdeLspResponse out;
    out.repo_path = path_to_lossy_string(root);
    out.language = std::string(language);
    out.id = target.id;
    // The wait gets a full time-out of its own after the write, so a 5000 ms request can take
    // nearly 10000 ms in all.
    const auto deadline = Clock::now() + timeout;
    std::unique_lock guard(ch.pending_lock);
    // The condition is shared by the channel's requests, so each wake-up checks this id's own
    // slot. An answer filed during the write satisfies the first check without sleeping.
    ch.pending_filed.wait_until(guard, deadline, [&] {
        auto it = ch.pending.find(target.id);
        return it != ch.pending.end() && it->second.has_value();
    });
    auto it = ch.pending.find(target.id);
    if (it != ch.pending.end() && it->second) out.response = std::move(*it->second);
    else out.timed_out = true;
    // Erased on both outcomes; an answer that comes after a time-out then finds no awaited id.
    ch.pending.erase(target.id);
    return out;
}

LanguageServerStatus lsp_send_notification(const fs::path& root, std::string_view language, const std::string& method,
                                           const std::optional<json>& params) {
    // Loaded before the registry lock is taken, so a trust error is thrown before anything is
    // sent.
    const bool trusted = load_ide_trust_record(root).trusted;
    LanguageServerRegistry& registry = language_server_registry();
    const std::string key = lsp_registry_key(root, language);
    std::shared_ptr<LanguageServerChannel> channel;
    {
        std::lock_guard guard(registry.lock);
        auto it = registry.entries.find(key);
        if (it == registry.entries.end()) throw not_running(language);
        LanguageServerProcess& entry = it->second;
        if (language_server_exit_status(entry).status != "running")
            return registered_language_server_status(entry, trusted);
        channel = entry.channel;
    }
    const json notification = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params.value_or(nullptr)}};
    if (auto sent = channel->send(notification, kLspNotifyTimeout); !sent) throw write_failed(*channel, sent.error());

    // The lock was free during the write, so the entry is found afresh; the status describes
    // whichever server now holds the key.
    std::lock_guard guard(registry.lock);
    auto it = registry.entries.find(key);
    if (it == registry.entries.end()) throw not_running(language);
    return registered_language_server_status(it->second, trusted);
}

}  // namespace qm::ide

#pragma once
// An account gateway for tests, in place of the signed account API: it hands out an access (or
// refuses with the error a test sets), keeps every request it is asked to send with the client's
// User-Agent, and answers each with the next queued reply. A reply may be built from the request
// (to echo what was sent), break off before its head, or fail while its body is read. Header-only:
// a test that includes it links qm_account.
#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error/app_error.hpp"
#include "features/account/account_client.hpp"

namespace qm::test {

struct FakeAccountReply {
    long status = 200;
    std::vector<http::Header> headers;
    std::string body;
    bool send_fails = false;  // the exchange breaks off before a reply head
    bool read_fails = false;  // the head arrives, reading the body fails
};

class FakeAccountGateway final : public account::AccountGateway {
public:
    using ReplyFn = std::function<FakeAccountReply(const account::SignedAccountRequest&)>;

    struct Sent {
        account::AccountAccess access;
        std::string user_agent;
        account::SignedAccountRequest request;
    };

    // open_session fails with this error while it is set.
    void refuse_session(std::optional<AppError> error) {
        std::lock_guard lock(m_);
        refusal_ = std::move(error);
    }
    // open_session takes this long first (for lower bounds on measured time).
    void session_delay(std::chrono::milliseconds delay) {
        std::lock_guard lock(m_);
        delay_ = delay;
    }
    void queue(FakeAccountReply reply) {
        queue([reply](const account::SignedAccountRequest&) { return reply; });
    }
    void queue(ReplyFn reply) {
        std::lock_guard lock(m_);
        replies_.push_back(std::move(reply));
    }

    std::vector<std::string> scopes() const {
        std::lock_guard lock(m_);
        return scopes_;
    }
    std::vector<Sent> sent() const {
        std::lock_guard lock(m_);
        return sent_;
    }
    int body_reads() const {
        std::lock_guard lock(m_);
        return *body_reads_;
    }

    std::expected<account::AccountAccess, AppError> open_session(std::string_view scope) const override {
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(m_);
            scopes_.emplace_back(scope);
            if (refusal_) return std::unexpected(*refusal_);
            delay = delay_;
        }
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        account::AccountAccess access;
        access.origin = "https://account.test";
        access.credential.device_id = "fake-device";
        access.credential.device_secret = "device-credential";
        if (!scope.empty()) access.credential.scopes = {std::string(scope)};
        return access;
    }

    std::expected<account::AccountReply, AppError> send(const account::AccountAccess& access,
                                                        const http::Client& client,
                                                        const account::SignedAccountRequest& request) const override {
        ReplyFn next;
        {
            std::lock_guard lock(m_);
            sent_.push_back({access, client.user_agent(), request});
            if (replies_.empty()) return std::unexpected(AppError::other("fake gateway: no reply queued"));
            next = std::move(replies_.front());
            replies_.pop_front();
        }
        FakeAccountReply reply = next(request);
        if (reply.send_fails) return std::unexpected(AppError::other("Could not reach the QVX account service."));
        account::AccountReply out;
        out.status = reply.status;
        out.headers = reply.headers;
        auto reads = body_reads_;
        out.read_body = [reply, reads, this](std::size_t limit) -> std::expected<std::string, AppError> {
            {
                std::lock_guard lock(m_);
                ++*reads;
            }
            if (reply.read_fails) return std::unexpected(AppError::other("connection reset while reading"));
            return reply.body.substr(0, limit);
        };
        return out;
    }

private:
    mutable std::mutex m_;
    std::optional<AppError> refusal_;
    std::chrono::milliseconds delay_{0};
    mutable std::deque<ReplyFn> replies_;
    mutable std::vector<std::string> scopes_;
    mutable std::vector<Sent> sent_;
    std::shared_ptr<int> body_reads_ = std::make_shared<int>(0);
};

}  // namespace qm::test

#pragma once
// A fake AI service on 127.0.0.1: answers every POST (and GET) with the next queued reply, or
// with the default reply when none is queued, and keeps what it was sent. Each test writes the
// wire form it needs (Responses, Messages, chat completions, Gemini, Ollama) as the reply body;
// a reply can also be late (a stalled service) or carry any status (429, 5xx). Header-only: a
// test that includes it links qm_httplib.
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "local_server.hpp"

namespace qm::test {

struct FakeAiReply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    std::string content_type = "application/json";
};

struct FakeAiRequest {
    std::string method;
    std::string path;  // with the query, as sent
    std::multimap<std::string, std::string, httplib::detail::ci> headers;
    std::string body;

    bool has_header(const std::string& name) const { return headers.count(name) != 0; }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class FakeAiServer {
public:
    FakeAiServer()
        : server_([this](httplib::Server& s) {
              auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
              s.Post(".*", handler);
              s.Get(".*", handler);
          }) {}

    // Replies given in order, one per request; then the default.
    void queue(FakeAiReply reply) {
        std::lock_guard lock(m_);
        queued_.push_back(std::move(reply));
    }
    void set_default(FakeAiReply reply) {
        std::lock_guard lock(m_);
        default_ = std::move(reply);
    }
    std::vector<FakeAiRequest> requests() {
        std::lock_guard lock(m_);
        return seen_;
    }
    std::size_t request_count() {
        std::lock_guard lock(m_);
        return seen_.size();
    }
    FakeAiRequest last() {
        std::lock_guard lock(m_);
        return seen_.empty() ? FakeAiRequest{} : seen_.back();
    }

    std::string origin() const { return server_.origin(); }
    std::string url(const std::string& path) const { return server_.url(path); }
    int port() const { return server_.port(); }

private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        FakeAiReply reply;
        {
            std::lock_guard lock(m_);
            FakeAiRequest seen{req.method, req.target, {}, req.body};
            for (const auto& [k, v] : req.headers) seen.headers.emplace(k, v);
            seen_.push_back(std::move(seen));
            if (!queued_.empty()) {
                reply = std::move(queued_.front());
                queued_.pop_front();
            } else {
                reply = default_;
            }
        }
        if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type);
    }

    std::mutex m_;
    std::deque<FakeAiReply> queued_;
    FakeAiReply default_{500, "no reply queued", {}, "text/plain"};
    std::vector<FakeAiRequest> seen_;
    LocalServer server_;  // last: it stops before the state its handler uses goes
};

}  // namespace qm::test

#include "webdriver.hpp"

#include <iostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <httplib.h>

namespace qm::test {
using json = nlohmann::json;

WebDriver::WebDriver(int port) : port_(port) {
    json caps = {{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", json::object()}}}}}};
    // The driver needs a moment to start listening.
    for (int attempt = 0;; ++attempt) {
        try {
            json r = request("POST", "/session", caps);
            session_ = r["value"]["sessionId"].get<std::string>();
            return;
        } catch (const std::exception&) {
            if (attempt > 100) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
}

WebDriver::~WebDriver() {
    if (session_.empty()) return;
    try {
        request("DELETE", "/session/" + session_);
    } catch (...) {
    }
}

json WebDriver::request(const std::string& method, const std::string& path, const json& body) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(60, 0);
    cli.set_connection_timeout(5, 0);
    std::string text = body.is_null() ? "{}" : body.dump();
    httplib::Result res = method == "GET"      ? cli.Get(path.c_str())
                          : method == "DELETE" ? cli.Delete(path.c_str())
                                               : cli.Post(path.c_str(), text, "application/json");
    if (!res) throw std::runtime_error("webdriver request failed: " + path);
    json r = json::parse(res->body);
    if (res->status >= 400) throw std::runtime_error("webdriver " + path + ": " + res->body);
    return r;
}

std::string WebDriver::url() { return request("GET", "/session/" + session_ + "/url")["value"].get<std::string>(); }

std::optional<std::string> WebDriver::text(const std::string& css) {
    json found;
    try {
        found = request("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}});
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const json& v = found["value"];
    if (!v.is_object() || v.empty()) return std::nullopt;
    std::string id = v.begin().value().get<std::string>();
    return request("GET", "/session/" + session_ + "/element/" + id + "/text")["value"].get<std::string>();
}

std::optional<std::string> WebDriver::wait_text(const std::string& css, const std::function<bool(const std::string&)>& pred,
                                                std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    std::optional<std::string> last;
    for (;;) {
        last = text(css);
        if (last && pred(*last)) return last;
        if (std::chrono::steady_clock::now() > until) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

json WebDriver::execute(const std::string& script, const json& args) {
    return request("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}})["value"];
}

json WebDriver::execute_async(const std::string& script, const json& args) {
    return request("POST", "/session/" + session_ + "/execute/async", {{"script", script}, {"args", args}})["value"];
}

std::optional<std::string> WebDriver::find(const std::string& css, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        try {
            json found = request("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}});
            const json& v = found["value"];
            if (v.is_object() && !v.empty()) return v.begin().value().get<std::string>();
        } catch (const std::exception&) {
        }
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool WebDriver::click(const std::string& css, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    // An element can be found before it can take a click (still disabled or being redrawn).
    for (;;) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        auto id = find(css, std::max(remaining, std::chrono::milliseconds(0)));
        if (!id) return false;
        try {
            // As the user brings it into sight first (a tab past the end of a clipped strip is
            // reached with the strip's arrow): the driver scrolls the page, not such a strip.
            const json element = {{"element-6066-11e4-a52e-4f735466cecf", *id}};
            request("POST", "/session/" + session_ + "/execute/sync",
                    {{"script", "arguments[0].scrollIntoView({ block: 'nearest', inline: 'nearest' });"},
                     {"args", json::array({element})}});
            // A user aims at what stays put: while the page still moves things (a tab added or
            // widened by a count that just came), the click waits, so it lands on the element
            // it was meant for and not on the one that slid under the pointer.
            json last;
            for (int i = 0; i < 30; ++i) {
                json now = request("POST", "/session/" + session_ + "/execute/sync",
                                   {{"script", "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];"},
                                    {"args", json::array({element})}});
                if (now == last) break;
                last = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
            }
            request("POST", "/session/" + session_ + "/element/" + *id + "/click", json::object());
            return true;
        } catch (const std::exception& e) {
            if (std::chrono::steady_clock::now() > until) {
                // Why the last attempt failed (covered by another element, out of view, ...).
                std::cerr << "click on " << css << " failed: " << e.what() << "\n";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

bool WebDriver::type(const std::string& css, const std::string& text, std::chrono::milliseconds limit) {
    auto id = find(css, limit);
    if (!id) return false;
    try {
        request("POST", "/session/" + session_ + "/element/" + *id + "/value", {{"text", text}});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool WebDriver::hover(const std::string& css, std::chrono::milliseconds limit) {
    auto id = find(css, limit);
    if (!id) return false;
    // The W3C name of the key under which an element reference travels.
    const json element = {{"element-6066-11e4-a52e-4f735466cecf", *id}};
    const json move = {{"type", "pointerMove"}, {"duration", 100}, {"origin", element}, {"x", 0}, {"y", 0}};
    try {
        request("POST", "/session/" + session_ + "/actions",
                {{"actions", json::array({{{"type", "pointer"}, {"id", "mouse"}, {"parameters", {{"pointerType", "mouse"}}},
                                           {"actions", json::array({move})}}})}});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool WebDriver::set_window_size(int width, int height) {
    try {
        request("POST", "/session/" + session_ + "/window/rect", {{"width", width}, {"height", height}});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qm::test

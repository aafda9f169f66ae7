/*
 * Drives a program's web view through the W3C WebDriver protocol, as blocking HTTP calls to a
 * driver on 127.0.0.1. The constructor waits for the program, opens a session and keeps its id,
 * which is part of the path of the later calls; the destructor ends that session. Those calls go
 * through request, which turns failures into exceptions and gives a lost session a type of its
 * own. Lookups poll until a time limit but pass a lost session on at once, while most input
 * methods turn a failed request into false.
 */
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

namespace {

// Whether something accepts connections on 127.0.0.1:port now.
bool accepts(int port) {
    // The connection is closed again without sending anything, so this shows just that the port
    // listens. Close-on-exec keeps the descriptor out of programs started meanwhile.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// port is the driver's and target_port the program's. One deadline covers both waits, so time
// spent on the program is taken from the time left for the driver.
WebDriver::WebDriver(int port, int target_port, std::chrono::seconds limit) : port_(port) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + limit;
    // The program's window shows before its automation endpoint listens; a driver asked for a
    // session before then never answers, not even once the endpoint is up.
    while (!accepts(target_port)) {
        // The deadline is looked at after a failed try, so even a limit of zero gives one try.
        if (Clock::now() > until)
            throw std::runtime_error("the program's automation endpoint did not listen on port " + std::to_string(target_port));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The driver needs a moment to start listening itself. Only that is waited for: a request it
    // took is answered or fails the test, never asked again behind the first.
    json caps = {{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", json::object()}}}}}};
    const std::string body = caps.dump();
    for (;;) {
        httplib::Client cli("127.0.0.1", port_);
        cli.set_read_timeout(60, 0);
        cli.set_connection_timeout(5, 0);
        httplib::Result res = cli.Post("/session", body, "application/json");
        if (res) {
            // This form of parse does not throw: an answer that is not JSON becomes a discarded
            // value, which fails the is_object test below and is reported with its body.
            json r = json::parse(res->body, nullptr, false);
            if (res->status >= 400 || !r.is_object() || !r["value"].contains("sessionId"))
                throw std::runtime_error("webdriver refused the session: " + res->body);
            session_ = r["value"]["sessionId"].get<std::string>();
            return;
        }
        // A failed connection is the one error that leads to another try. A read that times out
        // after 60 seconds throws, even when the limit has not passed.
        if (res.error() != httplib::Error::Connection || Clock::now() > until)
            throw std::runtime_error("webdriver did not answer the new session: " + httplib::to_string(res.error()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

WebDriver::~WebDriver() {
    if (session_.empty()) return;
    // An exception leaving a destructor would end the test process, so a driver that has already
    // gone is ignored here.
    try {
        request("DELETE", "/session/" + session_);
    } catch (...) {
    }
}

// Returns the whole answer, from which callers take "value". Methods other than GET and DELETE are
// sent as POST, and a null body becomes "{}" because the protocol wants a JSON object there.
// Throws when there is no answer, when the status is 400 or more, and when the body is not JSON.
json WebDriver::request(const std::string& method, const std::string& path, const json& body) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(60, 0);
    cli.set_connection_timeout(5, 0);
    std::string text = body.is_null() ? "{}" : body.dump();
    httplib::Result res = method == "GET"      ? cli.Get(path.c_str())
                          : method == "DELETE" ? cli.Delete(path.c_str())
                                               : cli.Post(path.c_str(), text, "application/json");
    if (!res) throw std::runtime_error("webdriver request failed: " + path);
    json r = json::parse(res->body, nullptr, false);
    // The status is judged before the JSON, so an error with a plain text body is still reported
    // with that text.
    if (res->status >= 400) {
        const std::string what = "webdriver " + path + ": " + res->body;
        // Points into r, and is null when the body has no "value". The checks on each step keep an
        // error of unexpected shape from raising a JSON type error that would hide the driver's
        // own words.
        const json* value = r.is_object() && r.contains("value") ? &r["value"] : nullptr;
        const std::string error = value && value->is_object() && value->contains("error") && (*value)["error"].is_string()
                                      ? (*value)["error"].get<std::string>()
                                      : "";
        const std::string message = value && value->is_object() && value->contains("message") &&
                                            (*value)["message"].is_string()
                                        ? (*value)["message"].get<std::string>()
                                        : "";
        // Waiting cannot bring a session back, so the separate type lets the polling loops stop
        // instead of running to their limit. The message is searched too, since a crash can be
        // reported under another error code.
        if (error == "invalid session id" || message.find("crash") != std::string::npos)
            throw WebDriverSessionGone(what);
        throw std::runtime_error(what);
    }
    if (r.is_discarded()) throw std::runtime_error("webdriver " + path + " answered no JSON: " + res->body);
    return r;
}

std::string WebDriver::url() { return request("GET", "/session/" + session_ + "/url")["value"].get<std::string>(); }

// Looks once, without waiting. A failed lookup gives nullopt, but an error while reading the text
// of an element that was found reaches the caller.
std::optional<std::string> WebDriver::text(const std::string& css) {
    json found;
    try {
        found = request("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}});
    } catch (const WebDriverSessionGone&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const json& v = found["value"];
    if (!v.is_object() || v.empty()) return std::nullopt;
    // The reference is an object whose value is the element id, so taking the first entry avoids
    // spelling out its key.
    std::string id = v.begin().value().get<std::string>();
    return request("GET", "/session/" + session_ + "/element/" + id + "/text")["value"].get<std::string>();
}

// Returns the last text seen even when pred never accepted it, so a caller must check the text
// itself and not just that there is one. It is nullopt when the last look found no element.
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

// args must be a JSON array; the script sees its items as arguments[0] and so on, and what it
// returns comes back as JSON.
json WebDriver::execute(const std::string& script, const json& args) {
    return request("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}})["value"];
}

// The script finishes by calling a function the driver adds after the given arguments: with two of
// them it is arguments[2]. The 60 second read timeout in request also bounds the wait.
json WebDriver::execute_async(const std::string& script, const json& args) {
    return request("POST", "/session/" + session_ + "/execute/async", {{"script", script}, {"args", args}})["value"];
}

// Gives the element's id, which stays good only while that element is in the page. Errors other
// than a lost session count as "not there yet" and are tried again until the limit.
std::optional<std::string> WebDriver::find(const std::string& css, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        try {
            json found = request("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}});
            const json& v = found["value"];
            if (v.is_object() && !v.empty()) return v.begin().value().get<std::string>();
        } catch (const WebDriverSessionGone&) {
            throw;
        } catch (const std::exception&) {
        }
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Each round looks the element up again, because a redrawn element has a new id and the old one
// would keep failing. A session lost during an attempt is caught like other errors, and the next
// round's find throws it if time is left.
bool WebDriver::click(const std::string& css, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    // An element can be found before it can take a click (still disabled or being redrawn).
    for (;;) {
        // With a limit of 1000 ms and 400 ms used, find gets 600. Past the limit the value is
        // raised to zero, which still allows one look.
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        auto id = find(css, std::max(remaining, std::chrono::milliseconds(0)));
        if (!id) {
            // Said, so that a click that never happened is not taken for one the page refused.
            std::cerr << "click on " << css << " failed: no element matches it\n";
            return false;
        }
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
            // The first reading never matches the null in last, so a still page costs two readings
            // and one pause. The pauses add up to at most 30 x 120 ms = 3.6 s, after which the
            // click is made anyway; this wait does not look at limit.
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

// Plays the steps in order on one virtual mouse. The driver keeps the state of that mouse between
// calls, so its position and any button left down outlast this request.
bool WebDriver::pointer_actions(const json& actions) {
    const json mouse = {{"type", "pointer"}, {"id", "mouse"}, {"parameters", {{"pointerType", "mouse"}}}, {"actions", actions}};
    try {
        request("POST", "/session/" + session_ + "/actions", {{"actions", json::array({mouse})}});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// x and y count from the top left of the visible page, and whatever lies there gets the click,
// with no lookup and no waiting.
bool WebDriver::click_at(int x, int y) {
    const bool clicked = pointer_actions(json::array({{{"type", "pointerMove"}, {"origin", "viewport"}, {"x", x}, {"y", y}, {"duration", 0}},
                                                      {{"type", "pointerDown"}, {"button", 0}},
                                                      {{"type", "pointerUp"}, {"button", 0}}}));
    try {
        // Releasing the actions lifts a button that a sequence broken off halfway left down.
        // Whether this works does not alter the result.
        request("DELETE", "/session/" + session_ + "/actions");
    } catch (const std::exception&) {
    }
    return clicked;
}

// Waits for the element but sends the text just once. What the field already holds is not cleared
// here.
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

// Sends keys to whatever has the focus. A modifier stays down for the keys after it: Control then
// "a" becomes Control down, "a" down, "a" up, Control up.
bool WebDriver::press(const std::string& keys) {
    // The keys one by one, each a whole UTF-8 sequence.
    std::vector<std::string> each;
    for (size_t i = 0; i < keys.size();) {
        const auto c = static_cast<unsigned char>(keys[i]);
        // The high bits of the first byte give the length. For 0xEE, shifting by 5 gives 7, not 6,
        // and shifting by 4 gives 0xE, so the key is three bytes long, as the modifiers below are.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        each.push_back(keys.substr(i, n));
        i += n;
    }
    const std::vector<std::string> modifiers = {"\xEE\x80\x88", "\xEE\x80\x89", "\xEE\x80\x8A"};  // Shift, Control, Alt
    // Lets go of the held modifiers partway through: Control, "a", this key, "b" presses Control+a
    // and then a plain "b".
    const std::string release_all = "\xEE\x80\x80";
    json actions = json::array();
    std::vector<std::string> held;
    auto release = [&] {
        // Modifiers come up in the reverse of the order they went down, as fingers leave a chord.
        for (auto it = held.rbegin(); it != held.rend(); ++it) actions.push_back({{"type", "keyUp"}, {"value", *it}});
        held.clear();
    };
    for (const std::string& k : each) {
        if (k == release_all) {
            release();
        } else if (std::ranges::find(modifiers, k) != modifiers.end()) {
            // A modifier given twice is pressed once, so that one keyUp matches it.
            if (std::ranges::find(held, k) == held.end()) {
                actions.push_back({{"type", "keyDown"}, {"value", k}});
                held.push_back(k);
            }
        } else {
            actions.push_back({{"type", "keyDown"}, {"value", k}});
            actions.push_back({{"type", "keyUp"}, {"value", k}});
        }
    }
    release();
    const json keyboard = {{"type", "key"}, {"id", "keyboard"}, {"actions", actions}};
    bool pressed = true;
    try {
        request("POST", "/session/" + session_ + "/actions", {{"actions", json::array({keyboard})}});
    } catch (const std::exception&) {
        pressed = false;
    }
    try {
        // If the sequence failed partway, a modifier could still be down and would change later
        // keys and clicks; this releases it.
        request("DELETE", "/session/" + session_ + "/actions");
    } catch (const std::exception&) {
    }
    return pressed;
}

bool WebDriver::hover(const std::string& css, std::chrono::milliseconds limit) {
    auto id = find(css, limit);
    if (!id) return false;
    // The W3C name of the key under which an element reference travels.
    const json element = {{"element-6066-11e4-a52e-4f735466cecf", *id}};
    // With an element as origin, the offset 0, 0 is its centre and not its corner. The actions are
    // not released afterwards, so the pointer stays there and hover effects last.
    const json move = {{"type", "pointerMove"}, {"duration", 100}, {"origin", element}, {"x", 0}, {"y", 0}};
    return pointer_actions(json::array({move}));
}

// True means the driver accepted the request; the size the window really took is not read back.
bool WebDriver::set_window_size(int width, int height) {
    try {
        request("POST", "/session/" + session_ + "/window/rect", {{"width", width}, {"height", height}});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Errors reach the caller here, as in the two methods below. The protocol promises no order for
// the handles, so a new window is found by comparing with an earlier list.
std::vector<std::string> WebDriver::window_handles() {
    const json answer = request("GET", "/session/" + session_ + "/window/handles");
    std::vector<std::string> handles;
    for (const json& h : answer["value"]) handles.push_back(h.get<std::string>());
    return handles;
}

std::string WebDriver::window_handle() {
    return request("GET", "/session/" + session_ + "/window")["value"].get<std::string>();
}

// Later requests act on this window until the next switch, and element ids found in the previous
// one do not carry over.
void WebDriver::switch_to_window(const std::string& handle) {
    request("POST", "/session/" + session_ + "/window", {{"handle", handle}});
}

}  // namespace qm::test

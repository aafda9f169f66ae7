#pragma once
// A small W3C WebDriver client for end-to-end tests: it drives the program's own window through
// WebKitWebDriver attached to the program's automation endpoint on 127.0.0.1.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports.hpp"

namespace qm::test {

// The session itself is gone (its page crashed or the driver dropped it): no later request can
// find anything, so waits end at once with the driver's own words.
class WebDriverSessionGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WebDriver {
public:
    // Opens a session on the WebKitWebDriver on 127.0.0.1:port whose target is the program's
    // automation endpoint on 127.0.0.1:target_port. The session is asked for once the endpoint
    // accepts connections: a driver asked before that waits for it without end. Throws when the
    // endpoint or the driver does not come up within `limit`, or the driver refuses or does not
    // answer the request.
    WebDriver(int port, int target_port, std::chrono::seconds limit = std::chrono::seconds(30));
    ~WebDriver();

    std::string url();
    // The text of the first element matching the CSS selector; nothing when there is none.
    std::optional<std::string> text(const std::string& css);
    // Waits until the element's text satisfies `pred` (or the time is up); returns the last text.
    std::optional<std::string> wait_text(const std::string& css, const std::function<bool(const std::string&)>& pred,
                                         std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Runs a script in the page and returns its value.
    nlohmann::json execute(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
    // Runs a script that ends by calling its last argument with the value (for promises).
    nlohmann::json execute_async(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
    // Waits for the first element matching the CSS selector, then clicks it like a user
    // (false when none appeared in time).
    bool click(const std::string& css, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // A left click at a point of the page (CSS pixels from the viewport's top left), through the
    // driver's pointer actions: for places no element of their own marks, such as a line of an
    // editor's gutter.
    bool click_at(int x, int y);
    // Waits for the element, then types the text into it through real key events.
    bool type(const std::string& css, const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits for the element, then moves the mouse pointer onto its middle (a hover; false when
    // none appeared in time or the driver refused).
    bool hover(const std::string& css, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Presses the keys through the driver's key actions, wherever the focus is now (nothing is
    // focused first, unlike `type`): WebDriver's key codes as in `type`; Shift, Control and Alt
    // stay down until the next "\uE000" or the end. False when the driver refused.
    bool press(const std::string& keys);
    // Resizes the window (the whole window, its decorations included where it has any), as a
    // user on a smaller screen would; false when the driver refused.
    bool set_window_size(int width, int height);
    // The handles of the windows whose pages the driver reaches, the one it drives now, and a
    // switch to another: later requests go to that window's page.
    std::vector<std::string> window_handles();
    std::string window_handle();
    void switch_to_window(const std::string& handle);

private:
    std::optional<std::string> find(const std::string& css, std::chrono::milliseconds limit);
    // Performs the mouse's actions (pointerMove, pointerDown, ...) in one go; false when refused.
    bool pointer_actions(const nlohmann::json& actions);
    nlohmann::json request(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr);
    int port_;
    std::string session_;
};

// X11 helpers for the real window: find it by title, ask it to close like a window manager's
// close button, tell whether it is mapped, and move the keyboard focus.
struct X11Window {
    static std::optional<unsigned long> find_by_title(const std::string& title);
    static bool send_close(unsigned long window);
    static bool is_mapped(unsigned long window);
    // Gives the keyboard focus to the window, or to no window at all, as a window manager does
    // when the user clicks elsewhere.
    static bool set_focus(std::optional<unsigned long> window);
    // Saves what the window shows as a PNG file.
    static bool capture_png(unsigned long window, const std::filesystem::path& file);
    // Gives the window a new size at the screen's top left corner, as a window manager does when
    // the user drags its corner.
    static bool resize(unsigned long window, int width, int height);
};

}  // namespace qm::test

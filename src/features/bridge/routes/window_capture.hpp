#pragma once
// Pictures of the program's own windows for a bridge client: each window that belongs to this
// process, is not minimised and is at least 2×2 pixels, front to back, as a PNG image in Base64.
// The desktop's other windows are never captured. On X11 the windows come from the window
// manager's stacking list (_NET_CLIENT_LIST_STACKING) with their _NET_WM_PID, _NET_WM_STATE,
// _NET_ACTIVE_WINDOW and _NET_WM_NAME; the pixels from the X server.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::bridge {

struct WindowCapture {
    std::uint64_t index = 0;  // among the program's own windows, front to back
    std::string title;        // empty when it cannot be read
    bool focused = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string format = "png";
    std::string encoding = "base64";
    std::string data;  // the PNG file in standard Base64
};

constexpr auto record_fields(const WindowCapture*) {
    using namespace records;
    using R = WindowCapture;
    return record<R>("WindowCapture", req("index", &R::index), req("title", &R::title), req("focused", &R::focused),
                     req("width", &R::width), req("height", &R::height), req("format", &R::format),
                     req("encoding", &R::encoding), req("data", &R::data));
}

// Pixels as rows of 8-bit RGBA, top to bottom.
struct WindowPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The desktop's windows as capture needs them; every query may fail with a text of its own.
class WindowFacility {
public:
    using Window = std::uint32_t;
    virtual ~WindowFacility() = default;
    // Top-level client windows of every screen, the front one first.
    virtual std::expected<std::vector<Window>, std::string> windows_front_to_back() = 0;
    virtual std::expected<std::uint32_t, std::string> process_id(Window w) = 0;
    virtual std::expected<bool, std::string> minimised(Window w) = 0;
    virtual std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> size(Window w) = 0;
    virtual std::expected<bool, std::string> active(Window w) = 0;
    virtual std::expected<std::string, std::string> title(Window w) = 0;
    virtual std::expected<WindowPixels, std::string> capture(Window w) = 0;
};

inline constexpr std::string_view kNotVisibleText = "the app window is not visible; restore it and try again";

// The windows `selector` picks among the own windows of process `pid`: "all" (any case) every
// one; a decimal position (digits, one leading "+" allowed) that one; anything else the focused
// one (the first own window the facility reports active, else the first). Blocks while it talks
// to the window system and encodes: run it on the blocking pool.
std::expected<std::vector<WindowCapture>, std::string> capture_app_windows(WindowFacility& facility, std::uint32_t pid,
                                                                           std::string_view selector);
// The same on this process's X11 display; an error text when there is none.
std::expected<std::vector<WindowCapture>, std::string> capture_app_windows(std::string_view selector);

// A PNG file of 8-bit RGBA pixels (no interlacing, no filtering, zlib's default compression).
std::string encode_png_rgba(const WindowPixels& pixels);

}  // namespace qm::bridge

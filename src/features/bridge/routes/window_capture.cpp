/*
 * Turns the windows of one process into Base64 PNG captures, with an XCB implementation of the
 * window queries and a small PNG writer on zlib. The overload that takes only a selector opens a
 * display connection, checks it and passes the facility and this process's id to the general
 * overload. That one filters the stacking list down to visible own windows, settles which has the
 * focus, then reads, encodes and collects the selected ones. Positions count the filtered list, so
 * they hold for one call only. Failures travel as error texts in std::expected.
 */
#include "features/bridge/routes/window_capture.hpp"

#include <unistd.h>
#include <xcb/xcb.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "core/platform/base64.hpp"
#include "core/platform/text_case.hpp"

namespace qm::bridge {
namespace {

// Smallest buffer reserved for a finished PNG, 1 MiB; larger images reserve by their packed size
// instead.
constexpr std::size_t kPngReserve = 1024 * 1024;

// Appends the value most significant byte first, the order PNG uses for every integer, whatever
// the host's own order: 258 becomes 00 00 01 02.
void put_u32(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// Appends one PNG chunk: length, four-letter type, data, CRC. The length counts the data alone, so
// an empty IEND still takes 12 bytes. `type` must point to at least four characters.
void put_chunk(std::string& out, const char* type, std::string_view data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// One selected position, or every one.
struct Selection {
    // When true, `position` is not looked at.
    bool all = false;
    std::optional<std::uint64_t> position;  // none: the focused window
};

// Never fails: whatever is neither "all" nor a number that fits 64 bits selects the focused
// window. "+3" gives position 3, while "main", "++3" and an empty text give the focused one.
Selection read_selector(std::string_view selector) {
    if (utf8::ascii_iequals(selector, "all")) return {true, std::nullopt};
    std::string_view digits = selector.starts_with('+') ? selector.substr(1) : selector;
    std::uint64_t n = 0;
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // A number too large for 64 bits fails here and falls through to the focused window; the
        // screenshot route refuses such a selector beforehand.
        if (ec == std::errc() && end == digits.data() + digits.size()) return {false, n};
    }
    return {};
}

// ---- X11 through XCB ----

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a reply that XCB allocated with malloc, so it must be released with free and
// not delete. A null pointer is kept as an empty Reply, which callers test for.
template <class T>
Reply<T> owned(T* p) {
    return Reply<T>(p, &std::free);
}

// Answers the window queries over one X connection that it owns. Each query sends its request and
// waits for the reply, so a call costs one or more round trips to the server.
class XcbFacility final : public WindowFacility {
public:
    XcbFacility() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~XcbFacility() override {
        // A connection that failed to open is still an object to be released, so the error state
        // is not asked here.
        if (connection_) xcb_disconnect(connection_);
    }

    // Call this before any other method: the rest use the connection and its setup data without
    // checking that it opened.
    std::optional<std::string> open_error() {
        if (!connection_ || xcb_connection_has_error(connection_)) return std::string("cannot connect to the X display");
        return std::nullopt;
    }

    // Screens are walked in the server's order, so all windows of the first screen come before
    // those of the second. A screen without the property adds nothing, and the result may be empty
    // without being an error.
    std::expected<std::vector<Window>, std::string> windows_front_to_back() override {
        std::vector<Window> out;
        const xcb_atom_t stacking = atom("_NET_CLIENT_LIST_STACKING");
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem; xcb_screen_next(&it)) {
            // The limit counts 32-bit units, one per window id, so up to 65536 windows are read
            // per screen.
            auto reply = property(it.data->root, stacking, XCB_ATOM_WINDOW, 1 << 16);
            if (!reply) continue;
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
            const int n = xcb_get_property_value_length(reply.get()) / 4;
            // Bottom to top in the list: the front window is its last.
            for (int i = n - 1; i >= 0; --i) out.push_back(ids[i]);
        }
        return out;
    }

    std::expected<std::uint32_t, std::string> process_id(Window w) override {
        auto reply = property(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
        // The length check keeps an empty property from being read as a number.
        if (!reply || xcb_get_property_value_length(reply.get()) < 4) return std::unexpected(std::string("no process id"));
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    }

    std::expected<bool, std::string> minimised(Window w) override {
        // A window manager may unmap a window it minimises before it writes the state (or never
        // write one), so a window without the state is judged by whether it shows.
        if (auto reply = property(w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 64)) {
            const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
            const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            const int n = xcb_get_property_value_length(reply.get()) / 4;
            for (int i = 0; i < n; ++i)
                if (states[i] == hidden) return true;
        }
        // A window withdrawn or not mapped shows nothing either.
        auto attrs = owned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), nullptr));
        if (!attrs) return std::unexpected(std::string("the window is gone"));
        // Viewable means the window and all its ancestors are mapped, so a window inside an
        // unmapped parent counts as minimised too.
        return attrs->map_state != XCB_MAP_STATE_VIEWABLE;
    }

    std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> size(Window w) override {
        auto geometry = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, w), nullptr));
        if (!geometry) return std::unexpected(std::string("the window is gone"));
        return std::pair<std::uint32_t, std::uint32_t>{geometry->width, geometry->height};
    }

    std::expected<bool, std::string> active(Window w) override {
        // The active window is asked for once and kept, so every window of a capture is compared
        // with the same answer even if the focus moves meanwhile.
        if (!active_) {
            // Stored before the search so that finding nothing is remembered as well and not asked
            // again for each window.
            active_ = XCB_WINDOW_NONE;
            const xcb_atom_t name = atom("_NET_ACTIVE_WINDOW");
            for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem; xcb_screen_next(&it)) {
                auto reply = property(it.data->root, name, XCB_ATOM_WINDOW, 1);
                if (reply && xcb_get_property_value_length(reply.get()) >= 4) {
                    active_ = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
                    break;
                }
            }
        }
        return *active_ == w;
    }

    std::expected<std::string, std::string> title(Window w) override {
        // 4096 units of 32 bits: a title is read up to 16384 bytes.
        auto reply = property(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 4096);
        if (!reply) return std::unexpected(std::string("no title"));
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    // Reads the geometry afresh, since the window may have been resized or closed since it was
    // listed. The whole area is requested, and the server refuses it for a window that is not
    // viewable or lies partly off the screen; that comes back as an error text.
    std::expected<WindowPixels, std::string> capture(Window w) override {
        auto geometry = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, w), nullptr));
        auto attrs = owned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), nullptr));
        if (!geometry || !attrs) return std::unexpected(std::string("the window is gone"));
        const xcb_visualtype_t* visual = find_visual(attrs->visual);
        xcb_generic_error_t* error = nullptr;
        auto image = owned(xcb_get_image_reply(
            connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, geometry->width, geometry->height, ~0u),
            &error));
        if (error) {
            // The code is copied out before the error, which the caller of XCB owns, is freed.
            const int code = error->error_code;
            std::free(error);
            return std::unexpected(fmt::format("the X server refused the capture (error {})", code));
        }
        // No image and no error means that the connection broke; without the visual the colour
        // masks are unknown.
        if (!image || !visual) return std::unexpected(std::string("the window's pixels cannot be read"));
        const std::uint32_t width = geometry->width, height = geometry->height;
        const std::uint8_t* data = xcb_get_image_data(image.get());
        const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(image.get()));
        // Only the common 32-bit pixel layout of 24- and 32-bit visuals is read.
        if (height == 0 || length < static_cast<std::size_t>(width) * height * 4 || (image->depth != 24 && image->depth != 32))
            return std::unexpected(fmt::format("unsupported pixel format (depth {})", image->depth));
        // Derived from the data length so that any padding at the end of rows is skipped: 20000
        // bytes over 50 rows give 400 bytes a row. The check above has already ruled out a height
        // of zero.
        const std::size_t stride = length / height;
        // The server sends pixels in its own byte order, which may differ from this machine's, so
        // each value is put together from single bytes.
        const bool big_endian = xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        WindowPixels pixels{width, height, {}};
        pixels.rgba.resize(static_cast<std::size_t>(width) * height * 4);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = data + y * stride + x * 4;
                const std::uint32_t v = big_endian ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                                                   : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
                std::uint8_t* out = pixels.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
                out[0] = channel(v, visual->red_mask);
                out[1] = channel(v, visual->green_mask);
                out[2] = channel(v, visual->blue_mask);
                // Alpha is set to opaque: in a 24-bit image the fourth byte carries no meaning,
                // and in a 32-bit one its alpha is dropped.
                out[3] = 255;
            }
        }
        return pixels;
    }

private:
    // Extracts the colour that the mask marks and scales it to 0..255. Mask 0x00ff00 shifts by 8
    // and is used as it is; a 6-bit mask holding 32 gives 32 * 255 / 63 = 129.
    static std::uint8_t channel(std::uint32_t v, std::uint32_t mask) {
        // Without this, the search for the lowest set bit would never end on an empty mask.
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const std::uint32_t bits = mask >> shift;
        const std::uint32_t value = (v & mask) >> shift;
        return static_cast<std::uint8_t>(bits == 255 ? value : value * 255 / bits);
    }

    // The result points into the connection's setup data: it must not be freed and is valid only
    // while the connection is open.
    const xcb_visualtype_t* find_visual(xcb_visualid_t id) {
        for (auto s = xcb_setup_roots_iterator(xcb_get_setup(connection_)); s.rem; xcb_screen_next(&s))
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == id) return v.data;
        return nullptr;
    }

    // Asks the server for the atom, creating it if no client has yet; a failed request gives
    // XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) {
        auto reply = owned(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    // The property's value when it is set with the type; nothing otherwise.
    Reply<xcb_get_property_reply_t> property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type, std::uint32_t longs) {
        auto reply = owned(xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, w, name, type, 0, longs), nullptr));
        // The server answers a missing property or one of another type with a reply too, so the
        // type has to be compared before the value is used.
        if (reply && reply->type != type) reply.reset();
        return reply;
    }

    xcb_connection_t* connection_;
    // Empty until active() is first called; XCB_WINDOW_NONE when no screen named an active window.
    std::optional<xcb_window_t> active_;
};

}  // namespace

// `rgba` must hold width * height * 4 bytes, as the rows are read unchecked. Returns an empty
// string when compression fails, which the caller tests for.
std::string encode_png_rgba(const WindowPixels& pixels) {
    std::string raw;
    const std::size_t row = static_cast<std::size_t>(pixels.width) * 4;
    // Each row gains one leading filter byte: 2×2 pixels make 2 * (8 + 1) = 18 bytes.
    raw.reserve((row + 1) * pixels.height);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(pixels.rgba.data() + y * row), row);
    }
    uLongf packed_size = ::compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (::compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                    static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    // compress2 takes the buffer's capacity in packed_size and leaves the real length there; the
    // unused tail must not reach the IDAT chunk.
    packed.resize(packed_size);

    std::string png;
    // Signature and chunk framing need 57 bytes beyond the packed data, so 64 spare bytes avoid a
    // reallocation.
    png.reserve(std::max(kPngReserve, packed.size() + 64));
    png.append("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_u32(header, pixels.width);
    put_u32(header, pixels.height);
    header += '\x08';  // bits per channel
    header += '\x06';  // RGBA
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", "");
    return png;
}

std::expected<std::vector<WindowCapture>, std::string> capture_app_windows(WindowFacility& facility, std::uint32_t pid,
                                                                           std::string_view selector) {
    auto listed = facility.windows_front_to_back();
    if (!listed) return std::unexpected(listed.error());
    struct Own {
        WindowFacility::Window window;
        std::uint32_t width, height;
    };
    // Own windows that can be captured, still front to back; an index here is the position clients
    // use. If the list is A (own), B (foreign), C (own, minimised), D (own), this holds A and D,
    // and selector "1" means D.
    std::vector<Own> own;
    for (WindowFacility::Window w : *listed) {
        auto owner = facility.process_id(w);
        // A window that cannot answer, perhaps because it has just closed, is left out rather than
        // failing the call.
        if (!owner || *owner != pid) continue;
        auto hidden = facility.minimised(w);
        if (!hidden || *hidden) continue;
        auto size = facility.size(w);
        if (!size || size->first < 2 || size->second < 2) continue;
        own.push_back({w, size->first, size->second});
    }
    if (own.empty()) return std::unexpected(std::string(kNotVisibleText));

    // Stays at the front window when none is reported active, for instance while another program
    // has the focus.
    std::size_t focus = 0;
    for (std::size_t i = 0; i < own.size(); ++i) {
        auto active = facility.active(own[i].window);
        if (active && *active) {
            focus = i;
            break;
        }
    }
    const Selection selection = read_selector(selector);
    std::vector<WindowCapture> out;
    for (std::size_t i = 0; i < own.size(); ++i) {
        // A position beyond the list matches no window and ends in the "no app window matched"
        // error below.
        if (!selection.all && i != selection.position.value_or(focus)) continue;
        auto pixels = facility.capture(own[i].window);
        // One failed capture ends the whole call, also for "all"; pictures already made are
        // dropped.
        if (!pixels) return std::unexpected(pixels.error());
        const std::string png = encode_png_rgba(*pixels);
        if (png.empty()) return std::unexpected(std::string("the image could not be encoded as PNG"));
        WindowCapture capture;
        capture.index = i;
        capture.title = facility.title(own[i].window).value_or("");
        capture.focused = i == focus;
        // Taken from the captured pixels, so the size always matches the image even if the window
        // changed after it was listed.
        capture.width = pixels->width;
        capture.height = pixels->height;
        capture.data = base64::encode(png);
        out.push_back(std::move(capture));
    }
    // The screenshot route recognises this text by its beginning to answer it as the client's
    // mistake; change both together.
    if (out.empty()) return std::unexpected(fmt::format("no app window matched selector '{}'", selector));
    return out;
}

std::expected<std::vector<WindowCapture>, std::string> capture_app_windows(std::string_view selector) {
    // Lives for this one call, so the next capture asks for the active window anew.
    XcbFacility facility;
    if (auto error = facility.open_error()) return std::unexpected(*error);
    return capture_app_windows(facility, static_cast<std::uint32_t>(::getpid()), selector);
}

}  // namespace qm::bridge

// Window capture on a real X server with a window manager (this binary runs under
// tests/support/with_openbox.sh): two windows of this process, one of another program; the
// capture's size is what xwininfo reports and its pixels are what xwd reads from the server;
// a minimised window is not shown.
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/platform/base64.hpp"
#include "features/bridge/routes/window_capture.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::bridge {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class X11Windows {
public:
    X11Windows() : c_(xcb_connect(nullptr, nullptr)) {}
    ~X11Windows() { xcb_disconnect(c_); }
    bool ok() const { return c_ && !xcb_connection_has_error(c_); }

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }

    // A window of `width`×`height`, painted `colour` with a red square at its top left corner.
    xcb_window_t open(const std::string& title, std::uint16_t width, std::uint16_t height, std::uint32_t colour,
                      std::uint32_t pid) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {colour, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_map_window(c_, w);
        xcb_flush(c_);
        windows_.push_back(w);
        return w;
    }

    void paint(xcb_window_t w) {
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        const std::uint32_t red = 0xff0000;
        xcb_create_gc(c_, gc, w, XCB_GC_FOREGROUND, &red);
        xcb_clear_area(c_, 0, w, 0, 0, 0, 0);
        const xcb_rectangle_t square{0, 0, 10, 10};
        xcb_poly_fill_rectangle(c_, w, gc, 1, &square);
        xcb_free_gc(c_, gc);
        xcb_aux_sync();
    }

    // Whether the window manager lists the window and shows it (false after `wait`).
    // A window manager on a loaded machine can take seconds to take a window on; the wait ends as
    // soon as it has, so the bound only decides when to give up.
    bool managed(xcb_window_t w, std::chrono::milliseconds wait = 60s) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
            auto* r = xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, screen->root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
            bool listed = false;
            if (r) {
                const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
                for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i) listed |= ids[i] == w;
                std::free(r);
            }
            auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (listed && viewable) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Whether the window has stopped showing, as the server has it (false after `wait`). The
    // window manager minimises a window on its own time, after the request that asks it to.
    bool hidden(xcb_window_t w, std::chrono::milliseconds wait = 60s) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (!viewable) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_;
    std::vector<xcb_window_t> windows_;
};

std::uint32_t be32(const std::string& s, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The window's pixels as xwd reads them from the server, as RGB.
std::vector<std::uint8_t> xwd_rgb(xcb_window_t w, std::uint32_t& width, std::uint32_t& height) {
    const auto r = test::run_command({"xwd", "-silent", "-id", std::to_string(w)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string& d = r.out;
    const std::uint32_t header = be32(d, 0), byte_order = be32(d, 28), bpp = be32(d, 44), stride = be32(d, 48),
                        red = be32(d, 56), green = be32(d, 60), blue = be32(d, 64), ncolors = be32(d, 76);
    width = be32(d, 16);
    height = be32(d, 20);
    EXPECT_EQ(bpp, 32u);
    const std::size_t pixels = header + ncolors * 12;
    std::vector<std::uint8_t> out;
    auto channel = [](std::uint32_t v, std::uint32_t mask) {
        int shift = 0;
        while (mask && !((mask >> shift) & 1)) ++shift;
        return static_cast<std::uint8_t>((v & mask) >> shift);
    };
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = pixels + y * stride + x * 4;
            const auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + i])); };
            const std::uint32_t v = byte_order == 0 ? (u(3) << 24 | u(2) << 16 | u(1) << 8 | u(0)) : be32(d, at);
            out.push_back(channel(v, red));
            out.push_back(channel(v, green));
            out.push_back(channel(v, blue));
        }
    return out;
}

// The capture decoded by PIL, as RGB.
std::vector<std::uint8_t> capture_rgb(const WindowCapture& capture) {
    test::TempDir dir("qm-capture");
    test::write_file(dir.path() / "in.b64", capture.data);
    const auto r = test::run_command(
        {"/usr/bin/python3", "-c",
         "import base64, sys\nfrom PIL import Image\nfrom io import BytesIO\n"
         "im = Image.open(BytesIO(base64.b64decode(open(sys.argv[1]).read()))).convert('RGB')\n"
         "open(sys.argv[2], 'wb').write(im.tobytes())",
         (dir.path() / "in.b64").string(), (dir.path() / "out.rgb").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string raw = test::read_file(dir.path() / "out.rgb");
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

TEST(WindowCaptureX11, TheProgramsWindowsAsTheServerHasThem) {
    X11Windows x;
    ASSERT_TRUE(x.ok()) << "needs a display: run under tests/support/with_openbox.sh";
    const std::uint32_t me = static_cast<std::uint32_t>(::getpid());
    const xcb_window_t first = x.open("Quillmoor", 220, 140, 0x336699, me);
    const xcb_window_t stranger = x.open("Another program", 300, 200, 0x00ff00, me + 1);
    const xcb_window_t second = x.open("Quillmoor — second", 160, 90, 0x996633, me);
    for (xcb_window_t w : {first, stranger, second}) ASSERT_TRUE(x.managed(w)) << w;
    for (xcb_window_t w : {first, second}) x.paint(w);

    auto all = capture_app_windows("all");
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 2u) << "another program's window is never taken";
    int focused = 0;
    for (const WindowCapture& c : *all) focused += c.focused;
    EXPECT_EQ(focused, 1);
    EXPECT_EQ((*all)[0].index, 0u);
    EXPECT_EQ((*all)[1].index, 1u);

    auto main = capture_app_windows("0");
    ASSERT_TRUE(main) << main.error();
    const WindowCapture& c = (*main)[0];
    const xcb_window_t w = c.title == "Quillmoor" ? first : second;
    EXPECT_EQ(c.format, "png");
    EXPECT_EQ(c.encoding, "base64");

    // The size xwininfo reports.
    const auto info = test::run_command({"xwininfo", "-id", std::to_string(w)});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("Width: " + std::to_string(c.width) + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Height: " + std::to_string(c.height) + "\n"), std::string::npos) << info.out;

    // The pixels xwd reads.
    std::uint32_t xw = 0, xh = 0;
    const auto expected = xwd_rgb(w, xw, xh);
    EXPECT_EQ(xw, c.width);
    EXPECT_EQ(xh, c.height);
    const auto got = capture_rgb(c);
    ASSERT_EQ(got.size(), expected.size());
    std::size_t differ = 0;
    while (differ < got.size() && got[differ] == expected[differ]) ++differ;
    EXPECT_EQ(differ, got.size()) << "the capture differs from what xwd reads at byte " << differ << ": "
                                  << int(got[differ]) << " against " << int(expected[differ]);
    EXPECT_EQ(got[0], 0xff) << "the red square at the top left";
    EXPECT_EQ(got[1], 0x00);

    // Minimised, a window is not shown; with both minimised nothing is.
    for (xcb_window_t m : {first, second}) {
        const auto r = test::run_command({"xdotool", "windowminimize", "--sync", std::to_string(m)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    for (xcb_window_t m : {first, second}) ASSERT_TRUE(x.hidden(m)) << m;
    auto none = capture_app_windows("main");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "the app window is not visible; restore it and try again");
}

}  // namespace
}  // namespace qm::bridge

// Which windows a capture takes, on a window system of the test's own: only the process's own,
// visible windows of at least 2×2 pixels, positions closing up around the others, the focused
// one by default; and the PNG it writes, read back by an independent decoder.
#include "features/bridge/routes/window_capture.hpp"

#include <gtest/gtest.h>

#include <map>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::bridge {
namespace {

// The cases drive capture_app_windows and encode_png_rgba without a display. Each fills a list of
// plain window records, and the facility answers questions about a window by using its handle as
// an index into that list. The taken helper runs the capture for process 42 and folds the result
// into one short string, so selectors can be checked against expected text in a table. A default
// record is a visible 40×30 window of process 42, so a case names only what differs. The PNG case
// skips the facility and hands pixels straight to the encoder.
struct FakeWindow {
    std::uint32_t pid = 42;
    bool minimised = false;
    std::uint32_t width = 40, height = 30;
    bool active = false;
    std::optional<std::string> title = "Quillmoor";
    bool capture_fails = false;
};

class FakeFacility final : public WindowFacility {
public:
    // A handle is a position in this vector, used unchecked, so handles lose their meaning once a
    // test replaces the list.
    std::vector<FakeWindow> windows;  // front to back
    bool list_fails = false;
    // Handles captured with success, in call order. The fake never empties it, so a test clears it
    // before checking a single call.
    std::vector<Window> captured;

    std::expected<std::vector<Window>, std::string> windows_front_to_back() override {
        if (list_fails) return std::unexpected(std::string("no window manager"));
        std::vector<Window> out;
        for (Window i = 0; i < windows.size(); ++i) out.push_back(i);
        return out;
    }
    std::expected<std::uint32_t, std::string> process_id(Window w) override { return windows[w].pid; }
    std::expected<bool, std::string> minimised(Window w) override { return windows[w].minimised; }
    std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> size(Window w) override {
        return std::pair{windows[w].width, windows[w].height};
    }
    std::expected<bool, std::string> active(Window w) override { return windows[w].active; }
    std::expected<std::string, std::string> title(Window w) override {
        // A title that cannot be read does not stop the capture: the window is still taken, with
        // an empty title that the taken helper prints as "?".
        if (!windows[w].title) return std::unexpected(std::string("unreadable"));
        return *windows[w].title;
    }
    std::expected<WindowPixels, std::string> capture(Window w) override {
        if (windows[w].capture_fails) return std::unexpected(std::string("BadMatch"));
        captured.push_back(w);
        WindowPixels p{windows[w].width, windows[w].height, {}};
        // Every byte is the handle times ten, so window 5 is filled with 50. The width is widened
        // first so that the product is computed in size_t.
        p.rgba.assign(static_cast<std::size_t>(p.width) * p.height * 4, static_cast<std::uint8_t>(w * 10));
        return p;
    }
};

// index:focused of each capture, or the error text.
std::string taken(FakeFacility& f, std::string_view selector) {
    auto r = capture_app_windows(f, 42, selector);
    if (!r) return r.error();
    std::string out;
    // Each entry ends in a space, which is why the expected texts do too: the second window,
    // unfocused and without a title, becomes "1? ".
    for (const WindowCapture& c : *r) out += fmt::format("{}{}{} ", c.index, c.focused ? "*" : "", c.title.empty() ? "?" : "");
    return out;
}

TEST(WindowCapture, OnlyTheProgramsOwnVisibleWindowsAreTaken) {
    FakeFacility f;
    // Handles 1, 4 and 5 qualify and get the positions 0, 1 and 2; a selector counts these
    // positions, not the handles.
    f.windows = {
        {.pid = 7},                     // another program's, in front
        {.active = true},               // own 0, focused
        {.minimised = true},            // minimised
        {.width = 1},                   // too narrow
        {.title = std::nullopt},        // own 1, title unreadable
        {.width = 2, .height = 2},      // own 2, the smallest that counts
    };
    struct Row {
        const char* selector;
        const char* taken;
    };
    // A selector that is not a number in range of the type falls back to the focused window, while
    // a number with no window at that position is an error. A leading plus is accepted, a minus is
    // not.
    const Row rows[] = {
        {"main", "0* "},
        {"", "0* "},
        {"ALL", "0* 1? 2 "},
        {"1", "1? "},
        {"+2", "2 "},
        {"-1", "0* "},
        {"3", "no app window matched selector '3'"},
        {"18446744073709551616", "0* "},  // does not fit in 64 bits: not a number
    };
    for (const Row& r : rows) EXPECT_EQ(taken(f, r.selector), r.taken) << r.selector;

    // Without an active own window the first is the focused one.
    f.windows[1].active = false;
    // The active window now belongs to process 7, so this also checks that another program's focus
    // is not mistaken for the own one.
    f.windows[0].active = true;
    EXPECT_EQ(taken(f, "all"), "0* 1? 2 ");
    f.captured.clear();
    EXPECT_EQ(taken(f, "2"), "2 ");
    // Position 2 is handle 5. Capturing every window and picking one afterwards would leave 1 and
    // 4 in the list as well.
    EXPECT_EQ(f.captured, (std::vector<WindowFacility::Window>{5}));
}

TEST(WindowCapture, NothingVisibleAndFailuresAreTheirOwnTexts) {
    FakeFacility f;
    f.windows = {{.minimised = true}, {.pid = 7}};
    EXPECT_EQ(taken(f, "all"), "the app window is not visible; restore it and try again");
    f.list_fails = true;
    EXPECT_EQ(taken(f, "main"), "no window manager");
    f.list_fails = false;
    // Both records are own windows. "all" takes handle 0 and then fails on handle 1, whereas "0"
    // does not reach the failing one.
    f.windows = {{}, {.capture_fails = true}};
    EXPECT_EQ(taken(f, "all"), "BadMatch") << "nothing is answered for the windows taken before";
    EXPECT_EQ(taken(f, "0"), "0* ");
}

TEST(WindowCapture, ThePngDecodesToThePixelsWithItsSize) {
    WindowPixels pixels{3, 2, {}};
    // Each channel follows its own formula, so swapped channels or rows show up: i = 2 gives (80,
    // 175, 2, 255). The largest product is 200, so nothing wraps.
    for (int i = 0; i < 6; ++i) {
        pixels.rgba.push_back(static_cast<std::uint8_t>(i * 40));
        pixels.rgba.push_back(static_cast<std::uint8_t>(255 - i * 40));
        pixels.rgba.push_back(static_cast<std::uint8_t>(i));
        pixels.rgba.push_back(255);
    }
    const std::string png = encode_png_rgba(pixels);
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
    test::TempDir dir("qm-png");
    test::write_file(dir.path() / "a.png", png);
    auto decoded = test::run_command(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nprint(im.size[0], im.size[1], im.mode)\n"
         "print(list(im.getdata()))",
         (dir.path() / "a.png").string()});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    EXPECT_EQ(decoded.out,
              "3 2 RGBA\n[(0, 255, 0, 255), (40, 215, 1, 255), (80, 175, 2, 255), (120, 135, 3, 255), (160, 95, 4, 255), "
              "(200, 55, 5, 255)]\n");
}

}  // namespace
}  // namespace qm::bridge

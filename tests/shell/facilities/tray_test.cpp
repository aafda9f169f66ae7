// The tray layer and the tray facility against the desktop's side of the indicator protocol:
// a session bus without a tray host, and a stand-in StatusNotifierWatcher that reads what the
// tray registers and clicks it the way a host would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell_harness.hpp"
#include "tray_host.hpp"
#include "temp_env.hpp"
#include "files.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using shell::kNoTrayHost;
using shell::Tray;
using shell::TrayMenuEntry;

// The count is in pixels, not bytes: one RGBA colour repeated 4 times gives 16 bytes, which fills
// a 2 x 2 image.
std::vector<std::uint8_t> pixels(std::initializer_list<std::uint8_t> rgba, int count) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), rgba);
    return out;
}

// ---------------------------------------------------------------------------------------------

TEST(TrayWithoutHost, CreatingATrayFailsWithAClearText) {
    ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
    // No watcher on the bus at all, and a watcher that has no host behind it.
    for (bool watcher : {false, true}) {
        SCOPED_TRACE(watcher ? "watcher without a host" : "no watcher");
        // Stays null in the first round, so the bus has no watcher at all. Declared before the
        // tray and the shell of the round, it outlives both.
        std::unique_ptr<FakeWatcher> fake;
        if (watcher) {
            // False makes a watcher with no host behind it; the fixture below passes true.
            fake = std::make_unique<FakeWatcher>(false);
            ASSERT_TRUE(fake->owns_name());
        }
        auto made = Tray::create("quillmoor-test");
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error(), kNoTrayHost);

        Shell im;
        // The page gets the same text as the direct call above.
        EXPECT_EQ(failure(im, "plugin:tray|new", {{"id", "page"}, {"title", "T"}}), kNoTrayHost);
        // A failed creation leaves nothing under the id: the lookup succeeds and answers null.
        EXPECT_TRUE(ok(im, "plugin:tray|get_by_id", {{"id", "page"}}).is_null());
        // Menus do not depend on a tray host.
        ok(im, "plugin:menu|new", {{"items", {{"text", "A"}}}});
    }
}

// Puts a watcher with a host on the bus before the test body runs, so a tray made in the body
// finds one to register with. When the setup skips, the watcher stays null and the teardown still
// runs.
class TrayHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
        if (!Tray::library_available()) GTEST_SKIP() << "no indicator library installed";
        watcher_ = std::make_unique<FakeWatcher>(true);
        ASSERT_TRUE(watcher_->owns_name());
    }

    // The body's own trays are gone by now. What they left in the main loop runs while the watcher
    // still exists, and only then does the watcher go.
    void TearDown() override {
        drain_main_loop();
        watcher_.reset();
    }

    // Registration arrives over the bus, so the main loop has to turn until the watcher has seen
    // it. A function that returns a value cannot use ASSERT, so a failure gives back two empty
    // strings and the caller checks for them.
    std::pair<std::string, std::string> registered_item() {
        EXPECT_TRUE(pump_until([&] { return watcher_->item().has_value(); })) << "no item registered";
        return watcher_->item().value_or(std::pair<std::string, std::string>{});
    }

    std::unique_ptr<FakeWatcher> watcher_;
};

// Follows one tray from creation to removal. The steps build on each other: the click counter and
// the list of chosen entries keep running, and the second icon is the one whose folder must vanish
// at the end.
TEST_F(TrayHostTest, RegistersItsTitleIconAndMenuAndReportsClicks) {
    auto made = Tray::create("quillmoor-test");
    ASSERT_TRUE(made.has_value()) << made.error();
    Tray& tray = **made;
    std::vector<std::string> chosen;
    int left_clicks = 0;
    tray.on_menu_item([&](const std::string& id) { chosen.push_back(id); });
    tray.on_left_click([&] { ++left_clicks; });
    tray.set_tooltip("Quillmoor v3.0.3");
    // A red, green, blue and clear pixel.
    std::vector<std::uint8_t> icon = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    ASSERT_TRUE(tray.set_icon(icon, 2, 2).has_value());
    // The first text of an entry is the id the handler receives, the second the label the host
    // shows and chooses by.
    tray.set_menu({TrayMenuEntry::item("show", "Show window"), TrayMenuEntry::item("fetch_all", "Fetch all"),
                   TrayMenuEntry::divider(), TrayMenuEntry::item("quit", "Quit Quillmoor")});

    auto item = registered_item();
    ASSERT_FALSE(item.first.empty());
    EXPECT_EQ(item_property(item, "Id"), "quillmoor-test");
    EXPECT_EQ(item_property(item, "Status"), "Active");
    // Without a title the tooltip is what the host shows on hover.
    EXPECT_EQ(item_property(item, "Title"), "Quillmoor v3.0.3");
    // A title takes over from the tooltip that stood in its place.
    tray.set_title("Quillmoor");
    EXPECT_EQ(item_property(item, "Title"), "Quillmoor");

    // The icon the host reads is the image given, in a folder only this user can enter.
    fs::path file = item_icon_file(item);
    EXPECT_EQ(tray.icon_file(), file);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    // No bit for group or others may be set: mode 0600 leaves 0, while 0640 would leave 040 and
    // fail.
    EXPECT_EQ(mode_of(file) & 077, 0u);
    GdkPixbuf* read = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(read, nullptr);
    // With alpha a pixel takes 4 bytes, which the row copy below relies on.
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(read));
    ASSERT_EQ(gdk_pixbuf_get_width(read), 2);
    ASSERT_EQ(gdk_pixbuf_get_height(read), 2);
    const guint8* px = gdk_pixbuf_read_pixels(read);
    int stride = gdk_pixbuf_get_rowstride(read);
    std::vector<std::uint8_t> got;
    // Rows of a pixbuf may be padded, so each starts at a multiple of the stride and only its 2 x
    // 4 = 8 pixel bytes are taken.
    for (int y = 0; y < 2; ++y) got.insert(got.end(), px + y * stride, px + y * stride + 8);
    g_object_unref(read);
    EXPECT_EQ(got, icon);

    // A new icon gets a new name, so hosts that keep icons by name see the change.
    ASSERT_TRUE(tray.set_icon(pixels({1, 2, 3, 255}, 4), 2, 2).has_value());
    fs::path second = item_icon_file(item);
    EXPECT_NE(second, file);
    EXPECT_TRUE(fs::exists(second));
    // Three pixels are 12 bytes where 2 x 2 needs 16, so the image is refused and the host keeps
    // reading the icon set before.
    EXPECT_FALSE(tray.set_icon(pixels({1, 2, 3, 255}, 3), 2, 2).has_value());
    EXPECT_EQ(item_icon_file(item), second);

    // The item lives on the session connection the program shares with it.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The first half of the registered pair is the item's bus name.
    EXPECT_EQ(item.first, g_dbus_connection_get_unique_name(bus));
    g_object_unref(bus);

    // Both kinds of click reach the handler and choose no entry. The indicator answers
    // "Activate" as unknown, which makes hosts show the menu.
    EXPECT_EQ(host_clicks(item, "SecondaryActivate"), "");
    // The click comes back through the main loop, so the count is only right after pumping.
    ASSERT_TRUE(pump_until([&] { return left_clicks == 1; }));
    // This call answers with an error text and still counts as a click, which takes the counter to
    // 2.
    EXPECT_NE(host_clicks(item, "Activate"), "");
    ASSERT_TRUE(pump_until([&] { return left_clicks == 2; }));
    EXPECT_TRUE(chosen.empty());
    // The host chooses by label and the handler gets the id: "Quit Quillmoor" arrives as "quit".
    ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
    ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, (std::vector<std::string>{"quit"}));
    ASSERT_TRUE(host_chooses(item, "Show window"));
    ASSERT_TRUE(pump_until([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen[1], "show");
    // Choosing menu entries adds no left clicks.
    EXPECT_EQ(left_clicks, 2);

    tray.set_visible(false);
    // Hiding changes the status only; the item stays on the bus and can still be asked.
    EXPECT_EQ(item_property(item, "Status"), "Passive");

    // One tray per id; the id is free again once the tray is gone, and so are its files.
    auto twin = Tray::create("quillmoor-test");
    // The first tray is hidden but not removed, so it still holds the id.
    ASSERT_FALSE(twin.has_value());
    EXPECT_EQ(twin.error(), "A tray with the id quillmoor-test already exists");
    tray.remove();
    EXPECT_FALSE(fs::exists(second.parent_path()));
    auto again = Tray::create("quillmoor-test");
    EXPECT_TRUE(again.has_value());
}

// Refused folders come first, each checked against the icon's path from before, and then one
// accepted folder, to which the icon moves.
TEST_F(TrayHostTest, IconFolderGoesWhereTheUserSaysIfTheFolderIsTheirs) {
    auto made = Tray::create("quillmoor-temp-test");
    ASSERT_TRUE(made.has_value()) << made.error();
    Tray& tray = **made;
    ASSERT_TRUE(tray.set_icon(pixels({9, 9, 9, 255}, 1), 1, 1).has_value());
    // Kept as a copy, because the tray's own path changes once a folder is accepted.
    fs::path before = *tray.icon_file();

    TempDir dir("qm-tray");
    test::write_file(dir.path() / "plain-file", "x");
    struct Row {
        fs::path path;
        std::string error;
    };
    // Each row breaks one rule: the path is absolute, it exists, it is a folder.
    std::vector<Row> rows = {
        {"relative/folder", "relative/folder is not an absolute path"},
        {dir.path() / "missing", (dir.path() / "missing").string() + " cannot be used: No such file or directory"},
        {dir.path() / "plain-file", (dir.path() / "plain-file").string() + " is not a folder"},
    };
    // Giving a folder to another user needs root. Root could write there all the same, so the
    // refusal has to come from comparing owners and not from a failed write.
    if (::geteuid() == 0) {
        fs::create_directory(dir.path() / "theirs");
        ASSERT_EQ(::chown((dir.path() / "theirs").c_str(), 1, 1), 0);
        rows.push_back({dir.path() / "theirs", (dir.path() / "theirs").string() + " does not belong to this user"});
    }
    for (const auto& row : rows) {
        auto set = tray.set_temp_dir(row.path);
        ASSERT_FALSE(set.has_value()) << row.path;
        EXPECT_EQ(set.error(), row.error);
        EXPECT_EQ(tray.icon_file(), before) << "a refused folder leaves the icon where it was";
    }

    ASSERT_TRUE(tray.set_temp_dir(dir.path()).has_value());
    fs::path moved = *tray.icon_file();
    // The tray makes a folder of its own inside the given one, so the icon lies two levels below
    // it.
    EXPECT_EQ(moved.parent_path().parent_path(), dir.path());
    EXPECT_EQ(mode_of(moved.parent_path()), 0700u);
    EXPECT_TRUE(fs::exists(moved));
    EXPECT_FALSE(fs::exists(before.parent_path())) << "the old folder is cleared away";
    auto item = registered_item();
    EXPECT_EQ(item_icon_file(item), moved);
    tray.remove();
    EXPECT_FALSE(fs::exists(moved.parent_path()));
}

// The same life of a tray, driven by page commands. Image, menu and tray are named by the numbers
// their creation answered with, and handlers become events in the log.
TEST_F(TrayHostTest, PageBuildsATrayFromItsImageAndMenu) {
    Shell im;
    EventLog events;
    capture_events(im, events);
    std::uint64_t img = image(im, 3, 3, {0, 128, 255, 255});
    std::uint64_t menu = ok(im, "plugin:menu|new", {{"items", {{{"id", "show"}, {"text", "Show window"}},
                                                               {{"id", "quit"}, {"text", "Quit"}}}}})
                             .get<std::uint64_t>();
    // An unknown menu refuses the whole tray and leaves the id free, as the next call with the
    // same id shows.
    EXPECT_EQ(failure(im, "plugin:tray|new", {{"id", "page-tray"}, {"menu", 999999}}), "menu 999999 not found");
    std::uint64_t rid =
        ok(im, "plugin:tray|new", {{"id", "page-tray"}, {"icon", img}, {"menu", menu}, {"title", "Page tray"}})
            .get<std::uint64_t>();
    EXPECT_EQ(ok(im, "plugin:tray|get_by_id", {{"id", "page-tray"}}), rid);
    EXPECT_EQ(failure(im, "plugin:tray|new", {{"id", "page-tray"}}), "A tray with the id page-tray already exists");

    auto item = registered_item();
    EXPECT_EQ(item_property(item, "Title"), "Page tray");
    GdkPixbuf* read = gdk_pixbuf_new_from_file(item_icon_file(item).c_str(), nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(read), 3);
    // Byte 2 is the blue of the first pixel, 255 in the colour {0, 128, 255, 255}.
    EXPECT_EQ(gdk_pixbuf_read_pixels(read)[2], 255);
    g_object_unref(read);

    host_clicks(item);
    ASSERT_TRUE(pump_until([&] { return !events.empty(); }));
    EXPECT_EQ(events[0], (std::pair<std::string, json>{"tray::icon-clicked", {{"id", "page-tray"}, {"button", "left"}}}));

    // The tray's menu follows the page's changes to it.
    ok(im, "plugin:menu|append", {{"rid", menu}, {"items", {{"id", "later"}, {"text", "Added later"}}}});
    // The entry was added after the tray took the menu, and the host can still find it.
    ASSERT_TRUE(host_chooses(item, "Added later"));
    ASSERT_TRUE(pump_until([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], (std::pair<std::string, json>{"menu::item-clicked", {{"menu", menu}, {"id", "later"}}}));

    ok(im, "plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", "Tip"}});
    // A null title clears it, so the tooltip shows again in its place.
    ok(im, "plugin:tray|set_title", {{"rid", rid}, {"title", nullptr}});
    EXPECT_EQ(item_property(item, "Title"), "Tip");
    ok(im, "plugin:tray|set_visible", {{"rid", rid}, {"visible", false}});
    EXPECT_EQ(item_property(item, "Status"), "Passive");
    std::uint64_t other = image(im, 2, 2, {1, 1, 1, 255});
    fs::path old_icon = item_icon_file(item);
    ok(im, "plugin:tray|set_icon_with_as_template", {{"rid", rid}, {"icon", other}, {"asTemplate", true}});
    EXPECT_NE(item_icon_file(item), old_icon);
    ok(im, "plugin:tray|set_icon_as_template", {{"rid", rid}, {"asTemplate", true}});
    // Read after the template flag has changed, so this is the file in use when the icon is taken
    // away.
    fs::path template_icon = item_icon_file(item);
    ok(im, "plugin:tray|set_icon", {{"rid", rid}, {"icon", nullptr}});
    // Without an image the item names a stock theme icon, and the old file is deleted.
    EXPECT_EQ(item_property(item, "IconName"), "application-x-executable");
    EXPECT_FALSE(fs::exists(template_icon));
    // Brings a file back, which the folder check below needs. The image can be given to the tray a
    // second time.
    ok(im, "plugin:tray|set_icon", {{"rid", rid}, {"icon", other}});
    ok(im, "plugin:tray|set_show_menu_on_left_click", {{"rid", rid}, {"onLeft", false}});
    EXPECT_EQ(failure(im, "plugin:tray|set_temp_dir_path", {{"rid", rid}, {"path", "not/absolute"}}),
              "not/absolute is not an absolute path");

    fs::path folder = item_icon_file(item).parent_path();
    // Closing the resource removes the tray itself: its id, its folder and its number all stop
    // working.
    ok(im, "plugin:resources|close", {{"rid", rid}});
    EXPECT_TRUE(ok(im, "plugin:tray|get_by_id", {{"id", "page-tray"}}).is_null());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(failure(im, "plugin:tray|set_title", {{"rid", rid}, {"title", "x"}}), fmt::format("tray {} not found", rid));

    // remove_by_id says whether a tray went.
    ok(im, "plugin:tray|new", {{"id", "second"}});
    // An id alone was enough to make this tray. The second removal finds nothing and answers
    // false, not an error.
    EXPECT_EQ(ok(im, "plugin:tray|remove_by_id", {{"id", "second"}}), true);
    EXPECT_EQ(ok(im, "plugin:tray|remove_by_id", {{"id", "second"}}), false);
}

}  // namespace
}  // namespace qm::test

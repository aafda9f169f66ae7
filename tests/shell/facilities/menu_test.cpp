// The menu facility as the page uses it: building menus from entry descriptions, changing
// them, and the GTK widgets (window menu bar, pop-up) that follow every change.
#include <gtest/gtest.h>

#include <set>

#include "shell_harness.hpp"

namespace qm::test {
namespace {

using shell::gtk_accelerator_from;

// ---------------------------------------------------------------------------------------------
// Accelerators

TEST(MenuAccelerator, TranslatesThePagesNotationToGtk) {
    struct Row {
        const char* page;
        const char* gtk;  // nullptr: refused
    };
    // The key has to come last, so "K+Ctrl" is refused, and in "Ctrl++" the second plus is the key
    // itself. Modifiers come out in one order whatever the input: "Shift+Ctrl+A" gives Control
    // before Shift. "CmdOrCtrl" becomes Control, while plain "Cmd" becomes Super. F24 is not
    // tried, but F0 and F25 are refused.
    const Row rows[] = {
        {"CmdOrCtrl+Shift+K", "<Control><Shift>k"},
        {"CommandOrControl+Q", "<Control>q"},
        {"ctrl+shift+a", "<Control><Shift>a"},
        {"Shift+Ctrl+A", "<Control><Shift>a"},
        {"Alt+F4", "<Alt>F4"},
        {"Option+Up", "<Alt>Up"},
        {"Super+Space", "<Super>space"},
        {"Cmd+1", "<Super>1"},
        {"Shift+F12", "<Shift>F12"},
        {"Ctrl+Plus", "<Control>plus"},
        {"Ctrl++", "<Control>plus"},
        {"CmdOrCtrl+,", "<Control>comma"},
        {"Ctrl+/", "<Control>slash"},
        {"Ctrl+Enter", "<Control>Return"},
        {"Ctrl+Backspace", "<Control>BackSpace"},
        {"PageDown", "Page_Down"},
        {"F5", "F5"},
        {"Esc", "Escape"},
        {"", nullptr},
        {"Ctrl+", nullptr},
        {"Ctrl+Shift", nullptr},
        {"Hyper+K", nullptr},
        {"K+Ctrl", nullptr},
        {"Ctrl+F25", nullptr},
        {"Ctrl+F0", nullptr},
        {"Ctrl+Nope", nullptr},
        {"Ctrl++Shift", nullptr},
    };
    for (const auto& row : rows) {
        auto got = gtk_accelerator_from(row.page);
        if (!row.gtk) {
            EXPECT_FALSE(got.has_value()) << row.page << " -> " << got.value_or("");
            continue;
        }
        // Ends the test before the empty result is read below.
        ASSERT_TRUE(got.has_value()) << row.page;
        EXPECT_EQ(*got, row.gtk) << row.page;
        // GTK reads back the very key and modifiers.
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(got->c_str(), &key, &mods);
        // gtk_accelerator_parse reports a text it cannot read by setting the key to 0.
        EXPECT_NE(key, 0u) << *got;
    }
    guint key = 0;
    GdkModifierType mods{};
    // The loop only asks that GTK finds some key, so one accelerator is checked down to its exact
    // key and modifiers. The temporary string lives until the end of this statement, long enough
    // for the pointer from c_str().
    gtk_accelerator_parse(gtk_accelerator_from("CmdOrCtrl+Shift+K")->c_str(), &key, &mods);
    EXPECT_EQ(key, static_cast<guint>(GDK_KEY_k));
    EXPECT_EQ(mods, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
}

// ---------------------------------------------------------------------------------------------
// The tree, through the facility

class MenuTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test of this class goes on
    // without a display.
    void SetUp() override {
        ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
        capture_events(im_, events_);
    }

    // Asks anew on every call and returns a copy. A description kept in a variable shows the menu
    // as it was then, though the resource ids in it still serve for later commands.
    json items(std::uint64_t rid) { return ok(im_, "plugin:menu|items", {{"rid", rid}}); }

    // Lists the top level only, in menu order. Separators appear too, since they also carry an id.
    std::vector<std::string> ids(std::uint64_t rid) {
        std::vector<std::string> out;
        for (const auto& d : items(rid)) out.push_back(d["id"].get<std::string>());
        return out;
    }

    // Returns the resource id by which the other commands name the new menu. The entries may be an
    // empty array.
    std::uint64_t menu(const json& entries) {
        return ok(im_, "plugin:menu|new", {{"items", entries}}).get<std::uint64_t>();
    }

    Shell im_;
    EventLog events_;
};

TEST_F(MenuTest, BuildsEveryKindOfEntryAndDescribesIt) {
    std::uint64_t img = image(im_, 4, 4);
    // Most entries here give no kind, and it follows from what they carry: "checked" makes a check
    // entry, "items" a submenu, "icon" an icon entry, and none of these a normal one. The last
    // entry names its kind but no state, and must start unchecked.
    std::uint64_t rid = ok(im_, "plugin:menu|new",
                           {{"id", "main-menu"},
                            {"items",
                             {{{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}},
                              {{"id", "wrap"}, {"text", "Wrap lines"}, {"checked", true}},
                              {{"kind", "separator"}},
                              {{"id", "recent"}, {"text", "Recent"}, {"items", {{{"id", "r1"}, {"text", "One"}}}}},
                              {{"id", "pic"}, {"text", "Picture"}, {"icon", img}},
                              {{"text", "Later"}, {"enabled", false}},
                              {{"kind", "check"}, {"id", "off"}, {"text", "Off"}}}}})
                            .get<std::uint64_t>();
    json got = items(rid);
    ASSERT_EQ(got.size(), 7u);

    // Every entry has its own resource id, distinct from the menu's and the image's.
    std::set<std::uint64_t> rids{rid, img};
    // The set starts with the menu's and the image's ids, and insert reports false for a number
    // already in it, so one pass finds a clash with any earlier resource.
    for (const auto& d : got) EXPECT_TRUE(rids.insert(d["rid"].get<std::uint64_t>()).second) << d.dump();
    EXPECT_TRUE(rids.insert(got[3]["items"][0]["rid"].get<std::uint64_t>()).second);

    // Whole objects are compared, so a surplus key fails as much as a missing one. A normal entry
    // has no "checked", a check entry without a key shows its accelerator as null, and a separator
    // has just three fields.
    EXPECT_EQ(got[0], (json{{"rid", got[0]["rid"]}, {"id", "open"}, {"kind", "normal"}, {"text", "Open"},
                            {"enabled", true}, {"accelerator", "CmdOrCtrl+O"}}));
    EXPECT_EQ(got[1], (json{{"rid", got[1]["rid"]}, {"id", "wrap"}, {"kind", "check"}, {"text", "Wrap lines"},
                            {"enabled", true}, {"accelerator", nullptr}, {"checked", true}}));
    // The id is the resource id written as text: with rid 7 it would be "7".
    EXPECT_EQ(got[2], (json{{"rid", got[2]["rid"]}, {"id", got[2]["rid"].dump()}, {"kind", "separator"}}));
    EXPECT_EQ(got[3]["kind"], "submenu");
    EXPECT_EQ(got[3]["items"].size(), 1u);
    EXPECT_EQ(got[3]["items"][0]["text"], "One");
    EXPECT_EQ(got[4]["kind"], "icon");
    // Without an id, the entry goes by its resource id.
    EXPECT_EQ(got[5]["id"], got[5]["rid"].dump());
    EXPECT_EQ(got[5]["enabled"], false);
    EXPECT_EQ(got[6]["checked"], false);

    // get searches submenus too.
    json found = ok(im_, "plugin:menu|get", {{"rid", rid}, {"id", "r1"}});
    EXPECT_EQ(found["text"], "One");
    // An id that is not in the menu is answered with null, not with a failure.
    EXPECT_TRUE(ok(im_, "plugin:menu|get", {{"rid", rid}, {"id", "nothing"}}).is_null());
    // A submenu entry takes entries as a menu does.
    ok(im_, "plugin:menu|append", {{"rid", got[3]["rid"]}, {"items", {{"id", "r2"}, {"text", "Two"}}}});
    EXPECT_EQ(ids(got[3]["rid"].get<std::uint64_t>()), (std::vector<std::string>{"r1", "r2"}));
}

TEST_F(MenuTest, RefusesBadEntriesWithoutChangingTheMenu) {
    std::uint64_t rid = menu({{{"id", "a"}, {"text", "A"}}});
    std::uint64_t img = image(im_, 2, 2);
    struct Row {
        json entry;
        const char* error;
    };
    // Each row breaks one rule. For "items" its mere presence counts: even an empty list is
    // refused on a normal entry.
    const Row rows[] = {
        {{{"kind", "bogus"}, {"text", "X"}}, "unknown menu entry kind bogus"},
        {{{"text", "X"}, {"accelerator", "Ctrl+Nope"}}, "invalid accelerator Ctrl+Nope"},
        {{{"kind", "icon"}, {"text", "X"}}, "an icon entry needs an icon"},
        {{{"kind", "check"}, {"text", "X"}, {"icon", img}}, "a check entry takes no icon"},
        {{{"text", "X"}, {"icon", 99999}}, "image 99999 not found"},
        {{{"kind", "normal"}, {"text", "X"}, {"items", json::array()}}, "a normal entry holds no entries"},
        {{{"text", "X"}, {"enabled", "yes"}}, "missing or invalid argument enabled"},
        {json("just text"), "a menu entry must be an object"},
    };
    for (const auto& row : rows) {
        // A good entry before the bad one must not be added either.
        EXPECT_EQ(failure(im_, "plugin:menu|append", {{"rid", rid}, {"items", {{{"text", "fine"}}, row.entry}}}),
                  row.error)
            << row.entry.dump();
        // The menu still holds just "a", which shows that the whole list is checked before any of
        // it is added.
        EXPECT_EQ(ids(rid), (std::vector<std::string>{"a"}));
    }
    EXPECT_EQ(failure(im_, "plugin:menu|items", {{"rid", 424242}}), "menu 424242 not found");
    // The id of a normal entry does exist, so the error differs from the one for an unknown menu.
    // It comes even though the list to append is empty.
    EXPECT_EQ(failure(im_, "plugin:menu|append", {{"rid", items(rid)[0]["rid"]}, {"items", json::array()}}),
              fmt::format("menu entry {} holds no entries", items(rid)[0]["rid"].get<std::uint64_t>()));
}

TEST_F(MenuTest, InsertsAndRemovesByPositionAndResourceId) {
    std::uint64_t rid = menu({{{"id", "a"}, {"text", "A"}}, {{"id", "b"}, {"text", "B"}}});
    // A single entry may be given without an array around it; the answer is an array all the same.
    json appended = ok(im_, "plugin:menu|append", {{"rid", rid}, {"items", {{"id", "c"}, {"text", "C"}}}});
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ(appended[0]["id"], "c");
    ok(im_, "plugin:menu|prepend", {{"rid", rid}, {"items", {{{"id", "y"}, {"text", "Y"}}, {{"id", "z"}, {"text", "Z"}}}}});
    json m = ok(im_, "plugin:menu|insert", {{"rid", rid}, {"items", {{"id", "m"}, {"text", "M"}}}, {"position", 3}});
    // From a, b the append gives a, b, c, and the prepend puts y, z in front in the order given.
    // Position 3 is counted before the insertion, so m lands between a and b.
    EXPECT_EQ(ids(rid), (std::vector<std::string>{"y", "z", "a", "m", "b", "c"}));
    // The end is a valid position, one past it is not.
    ok(im_, "plugin:menu|insert", {{"rid", rid}, {"items", {{"id", "end"}, {"text", "End"}}}, {"position", 6}});
    // With "end" added the menu holds seven entries, so 7 would still be valid and 8 is the first
    // position refused.
    EXPECT_EQ(failure(im_, "plugin:menu|insert", {{"rid", rid}, {"items", {{"text", "X"}}}, {"position", 8}}),
              "position 8 is out of range (the menu holds 7 entries)");

    std::uint64_t m_rid = m[0]["rid"].get<std::uint64_t>();
    EXPECT_TRUE(ok(im_, "plugin:menu|remove", {{"rid", rid}, {"item", m_rid}}).is_null());
    EXPECT_EQ(ids(rid), (std::vector<std::string>{"y", "z", "a", "b", "c", "end"}));
    // A removed entry is gone for good.
    EXPECT_EQ(failure(im_, "plugin:menu|text", {{"rid", m_rid}}), fmt::format("menu entry {} not found", m_rid));
    // The same id gives another error here than above, because remove looks for the entry within
    // the named menu.
    EXPECT_EQ(failure(im_, "plugin:menu|remove", {{"rid", rid}, {"item", m_rid}}),
              fmt::format("menu entry {} is not in menu {}", m_rid, rid));

    json removed = ok(im_, "plugin:menu|remove_at", {{"rid", rid}, {"position", 0}});
    EXPECT_EQ(removed["id"], "y");
    // Five entries are left after "y" went, so position 5 is one past the last. Unlike insert,
    // remove_at answers null for that and changes nothing.
    EXPECT_TRUE(ok(im_, "plugin:menu|remove_at", {{"rid", rid}, {"position", 5}}).is_null());
    EXPECT_EQ(ids(rid), (std::vector<std::string>{"z", "a", "b", "c", "end"}));

    // An entry of one menu cannot be removed through another.
    std::uint64_t other = menu({{{"id", "o"}, {"text", "O"}}});
    std::uint64_t a_rid = items(rid)[1]["rid"].get<std::uint64_t>();
    EXPECT_EQ(failure(im_, "plugin:menu|remove", {{"rid", other}, {"item", a_rid}}),
              fmt::format("menu entry {} is not in menu {}", a_rid, other));
}

TEST_F(MenuTest, EntryStateCanBeReadAndChanged) {
    std::uint64_t img = image(im_, 2, 2);
    std::uint64_t rid = menu({{{"id", "plain"}, {"text", "Plain"}},
                              {{"id", "check"}, {"text", "Check"}, {"checked", false}},
                              {{"kind", "separator"}},
                              {{"id", "sub"}, {"text", "Sub"}, {"items", json::array()}}});
    // Only the resource ids are used from this description. They stay the same through the changes
    // below, while the states are read afresh each time.
    json d = items(rid);
    json plain = {{"rid", d[0]["rid"]}}, check = {{"rid", d[1]["rid"]}}, sep = {{"rid", d[2]["rid"]}},
         sub = {{"rid", d[3]["rid"]}};

    ok(im_, "plugin:menu|set_text", {{"rid", d[0]["rid"]}, {"text", "Renamed"}});
    EXPECT_EQ(ok(im_, "plugin:menu|text", plain), "Renamed");
    ok(im_, "plugin:menu|set_enabled", {{"rid", d[0]["rid"]}, {"enabled", false}});
    EXPECT_EQ(ok(im_, "plugin:menu|is_enabled", plain), false);
    ok(im_, "plugin:menu|set_checked", {{"rid", d[1]["rid"]}, {"checked", true}});
    EXPECT_EQ(ok(im_, "plugin:menu|is_checked", check), true);
    EXPECT_EQ(failure(im_, "plugin:menu|is_checked", plain),
              fmt::format("menu entry {} is not a check entry", d[0]["rid"].get<std::uint64_t>()));
    EXPECT_EQ(failure(im_, "plugin:menu|text", sep),
              fmt::format("menu entry {} is a separator", d[2]["rid"].get<std::uint64_t>()));

    ok(im_, "plugin:menu|set_accelerator", {{"rid", d[0]["rid"]}, {"accelerator", "CmdOrCtrl+Shift+K"}});
    // The description gives back the page's own notation, not GTK's "<Control><Shift>k".
    EXPECT_EQ(items(rid)[0]["accelerator"], "CmdOrCtrl+Shift+K");
    EXPECT_EQ(failure(im_, "plugin:menu|set_accelerator", {{"rid", d[0]["rid"]}, {"accelerator", "Ctrl+Nope"}}),
              "invalid accelerator Ctrl+Nope");
    // The refused accelerator has not cleared or replaced the one set before.
    EXPECT_EQ(items(rid)[0]["accelerator"], "CmdOrCtrl+Shift+K");
    ok(im_, "plugin:menu|set_accelerator", {{"rid", d[0]["rid"]}, {"accelerator", nullptr}});
    EXPECT_TRUE(items(rid)[0]["accelerator"].is_null());
    EXPECT_EQ(failure(im_, "plugin:menu|set_accelerator", {{"rid", d[3]["rid"]}, {"accelerator", "Ctrl+K"}}),
              "a submenu takes no accelerator");

    // An icon entry is a normal entry that has an icon: setting one changes the kind reported, and
    // null turns it back. A check entry cannot change over in this way.
    ok(im_, "plugin:menu|set_icon", {{"rid", d[0]["rid"]}, {"icon", img}});
    EXPECT_EQ(items(rid)[0]["kind"], "icon");
    ok(im_, "plugin:menu|set_icon", {{"rid", d[0]["rid"]}, {"icon", nullptr}});
    EXPECT_EQ(items(rid)[0]["kind"], "normal");
    EXPECT_EQ(failure(im_, "plugin:menu|set_icon", {{"rid", d[1]["rid"]}, {"icon", img}}), "a check entry takes no icon");
    (void)sub;

    // Entry commands take entries, not menus.
    EXPECT_EQ(failure(im_, "plugin:menu|text", {{"rid", rid}}), fmt::format("menu entry {} not found", rid));
}

TEST_F(MenuTest, RolesOfOtherSystemsAndUnknownCommandsAreRefused) {
    std::uint64_t rid = menu(json::array());
    for (const char* cmd : {"plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_windows_menu_for_nsapp"})
        EXPECT_EQ(failure(im_, cmd, {{"rid", rid}}), "This menu role exists only on macOS");
    // The error names the command without its "plugin:menu|" prefix.
    EXPECT_EQ(failure(im_, "plugin:menu|explode", {{"rid", rid}}), "menu command explode is not available");
    EXPECT_EQ(failure(im_, "plugin:menu|items", json::object()), "missing or invalid argument rid");
}

TEST_F(MenuTest, DefaultMenuHoldsTheStandardEditEntries) {
    std::uint64_t rid = ok(im_, "plugin:menu|create_default").get<std::uint64_t>();
    json top = items(rid);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["id"], "edit");
    EXPECT_EQ(top[0]["text"], "Edit");
    std::vector<std::pair<std::string, json>> got;
    // Separators are written as "-" because their ids are resource ids, which no fixed list could
    // name. They have no accelerator field, so value() supplies the null that the expected list
    // holds for them.
    for (const auto& d : top[0]["items"]) got.emplace_back(d["kind"] == "separator" ? "-" : d["id"].get<std::string>(),
                                                           d.value("accelerator", json()));
    std::vector<std::pair<std::string, json>> want = {
        {"undo", "CmdOrCtrl+Z"}, {"redo", "CmdOrCtrl+Shift+Z"}, {"-", json()},
        {"cut", "CmdOrCtrl+X"},  {"copy", "CmdOrCtrl+C"},      {"paste", "CmdOrCtrl+V"},
        {"-", json()},           {"select_all", "CmdOrCtrl+A"}};
    EXPECT_EQ(got, want);
}

TEST_F(MenuTest, ClosedResourcesAreReleased) {
    std::uint64_t rid = menu({{{"id", "a"}, {"text", "A"}}});
    // The entry has a handle of its own besides the menu's, and the two are closed one after the
    // other below.
    std::uint64_t entry = items(rid)[0]["rid"].get<std::uint64_t>();
    ok(im_, "plugin:resources|close", {{"rid", entry}});
    EXPECT_EQ(failure(im_, "plugin:menu|text", {{"rid", entry}}), fmt::format("menu entry {} not found", entry));
    // The entry itself stays in its menu; only the handle went.
    EXPECT_EQ(ids(rid), (std::vector<std::string>{"a"}));
    ok(im_, "plugin:resources|close", {{"rid", rid}});
    EXPECT_EQ(failure(im_, "plugin:menu|items", {{"rid", rid}}), fmt::format("menu {} not found", rid));
    // Closing what is no longer there is no failure.
    ok(im_, "plugin:resources|close", {{"rid", rid}});
}

// ---------------------------------------------------------------------------------------------
// Views in window "main"

std::string item_label(GtkWidget* item) {
    // A separator has no text to compare, so a dash stands for it. A null label becomes an empty
    // string, because a std::string must not be built from a null pointer.
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "-";
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    return label ? label : "";
}

// GTK hands over the list but not the widgets in it: g_list_free releases the list alone, and the
// pointers returned are borrowed. They are good only while the container keeps those children, so
// take them again after a menu has changed.
std::vector<GtkWidget*> children_of(GtkWidget* container) {
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

std::vector<std::string> labels_of(GtkWidget* shell) {
    std::vector<std::string> out;
    for (GtkWidget* w : children_of(shell)) out.push_back(item_label(w));
    return out;
}

// The entry with this label anywhere under a menu shell, submenus included.
GtkWidget* find_item(GtkWidget* shell, const std::string& label) {
    // Searches depth first and returns the first match, so an entry's own label is tried before
    // its submenu. With two equal labels the earlier one in this order wins; without a match the
    // result is null, and callers that pass it straight to GTK rely on the label being there.
    for (GtkWidget* w : children_of(shell)) {
        if (item_label(w) == label) return w;
        if (GTK_IS_MENU_ITEM(w))
            if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w)))
                if (GtkWidget* found = find_item(sub, label)) return found;
    }
    return nullptr;
}

// Adds a real window with a web view to the fixture. The tests of the plain MenuTest set no window
// and reach the menus through commands alone.
class WindowMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // A failed assertion in the base class only leaves that function, not this one. Without
        // this check the widgets below would be created with no display.
        if (HasFatalFailure()) return;
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        // Gives the shell its window and view before any command runs; the bar and the pop-up are
        // looked for in this window.
        im_.window = GTK_WINDOW(window_);
        im_.view = view_;
        // A window is mapped only once the main loop has run, and a pop-up is refused while the
        // window is not shown.
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(window_); }));
    }

    // This also runs when SetUp failed, so the window may still be null. The shell's pointers are
    // cleared before the window is destroyed, so that it never holds widgets that are gone, and
    // the main loop is drained last to let pending work finish within this test.
    void TearDown() override {
        im_.window = nullptr;
        im_.view = nullptr;
        if (window_) gtk_widget_destroy(window_);
        im_.menu_tray.reset();
        drain_main_loop();
    }

    // The window's box: the menu bar first, the web view last.
    std::vector<GtkWidget*> window_rows() {
        // A GtkWindow has a single child. Before a bar is set that is the web view itself,
        // returned as the only row; afterwards it is a box with the bar and the view.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_));
        if (!GTK_IS_BOX(child)) return {child};
        return children_of(child);
    }

    // Null while the window has no menu bar. Tests call it again after each change, since another
    // menu brings another bar.
    GtkWidget* bar() {
        auto rows = window_rows();
        return !rows.empty() && GTK_IS_MENU_BAR(rows.front()) ? rows.front() : nullptr;
    }

    // Gives the ids in the order the events came. Every event of that name must carry a text "id".
    std::vector<std::string> event_ids(const char* name) {
        std::vector<std::string> out;
        for (const auto& [event, payload] : events_)
            if (event == name) out.push_back(payload["id"].get<std::string>());
        return out;
    }

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

TEST_F(WindowMenuTest, WindowMenuBarFollowsTheMenu) {
    std::uint64_t rid = menu({{{"id", "file"}, {"text", "File"}, {"items", {{{"id", "wrap"}, {"text", "Wrap"}, {"checked", false}}}}},
                              {{"id", "view"}, {"text", "View"}, {"items", {{{"id", "zoom"}, {"text", "Zoom"}}}}}});
    ok(im_, "plugin:menu|set_as_window_menu", {{"rid", rid}});
    auto rows = window_rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(GTK_IS_MENU_BAR(rows[0]));
    EXPECT_EQ(rows[1], GTK_WIDGET(view_)) << "the web view stays in the window, below the bar";
    EXPECT_EQ(labels_of(bar()), (std::vector<std::string>{"File", "View"}));

    json top = items(rid);
    // Taken before the changes below and used after them: renaming, adding and inserting leave the
    // ids of existing entries as they were.
    std::uint64_t file_rid = top[0]["rid"].get<std::uint64_t>();
    std::uint64_t wrap_rid = top[0]["items"][0]["rid"].get<std::uint64_t>();
    ok(im_, "plugin:menu|set_text", {{"rid", top[1]["rid"]}, {"text", "Look"}});
    ok(im_, "plugin:menu|append", {{"rid", rid}, {"items", {{"id", "help"}, {"text", "Help"}}}});
    ok(im_, "plugin:menu|insert", {{"rid", file_rid}, {"items", {{"id", "open"}, {"text", "Open"}}}, {"position", 0}});
    EXPECT_EQ(labels_of(bar()), (std::vector<std::string>{"File", "Look", "Help"}));
    // The inserted "Open" must stand before "Wrap" in the submenu that hangs in the bar, so a
    // change made by a submenu's id reaches the widgets too.
    GtkWidget* file_menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(find_item(bar(), "File")));
    EXPECT_EQ(labels_of(file_menu), (std::vector<std::string>{"Open", "Wrap"}));
    ok(im_, "plugin:menu|set_enabled", {{"rid", wrap_rid}, {"enabled", false}});
    EXPECT_FALSE(gtk_widget_get_sensitive(find_item(bar(), "Wrap")));
    ok(im_, "plugin:menu|set_enabled", {{"rid", wrap_rid}, {"enabled", true}});

    // Choosing a check entry ticks it and tells the page, naming the menu, not the submenu.
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(bar(), "Wrap")));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(find_item(bar(), "Wrap"))));
    EXPECT_EQ(ok(im_, "plugin:menu|is_checked", {{"rid", wrap_rid}}), true);
    // Exactly one event also shows that the renaming, adding and enabling before it sent none.
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].first, "menu::item-clicked");
    EXPECT_EQ(events_[0].second, (json{{"menu", rid}, {"id", "wrap"}}));

    // The page's own change of a check entry is no choice: no event.
    ok(im_, "plugin:menu|set_checked", {{"rid", wrap_rid}, {"checked", false}});
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(find_item(bar(), "Wrap"))));
    EXPECT_EQ(events_.size(), 1u);

    // Another menu takes the bar's place; there is still one bar and the web view.
    std::uint64_t other = menu({{{"id", "only"}, {"text", "Only"}}});
    ok(im_, "plugin:menu|set_as_app_menu", {{"rid", other}});
    rows = window_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(labels_of(rows[0]), (std::vector<std::string>{"Only"}));
    EXPECT_EQ(rows[1], GTK_WIDGET(view_));
    // The bar stays when the page lets go of the menu's handle.
    ok(im_, "plugin:resources|close", {{"rid", other}});
    EXPECT_EQ(labels_of(bar()), (std::vector<std::string>{"Only"}));
}

TEST_F(WindowMenuTest, BarAcceleratorsChooseEntriesButLeaveEditKeysToThePage) {
    // Ctrl+Shift+K sits on an entry inside a submenu, so the test covers keys that must work while
    // that submenu is closed.
    std::uint64_t rid = menu({{{"id", "tools"}, {"text", "Tools"},
                               {"items", {{{"id", "find"}, {"text", "Find"}, {"accelerator", "CmdOrCtrl+Shift+K"}}}}}});
    std::uint64_t edit = ok(im_, "plugin:menu|create_default").get<std::uint64_t>();
    json edit_entries = items(edit)[0]["items"];
    ok(im_, "plugin:menu|append", {{"rid", rid}, {"items", {{"id", "x"}, {"text", "X"}}}});
    ok(im_, "plugin:menu|set_as_window_menu", {{"rid", rid}});
    // Wait until the bar is mapped before pressing keys, because whether GTK lets a widget take an
    // accelerator depends on its being shown.
    ASSERT_TRUE(pump_until([&] { return bar() && gtk_widget_get_mapped(bar()); }));

    // Goes straight to the window's accelerator groups without a real key event. True means that
    // an entry took the key, false that none did.
    auto press = [&](guint key, GdkModifierType mods) {
        return gtk_accel_groups_activate(G_OBJECT(window_), key, mods) != FALSE;
    };
    EXPECT_TRUE(press(GDK_KEY_k, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_EQ(event_ids("menu::item-clicked"), (std::vector<std::string>{"find"}));
    // Without Shift the key belongs to no entry: modifiers have to match in full.
    EXPECT_FALSE(press(GDK_KEY_k, GDK_CONTROL_MASK));

    // A changed accelerator binds the new key and frees the old one.
    json find = ok(im_, "plugin:menu|get", {{"rid", rid}, {"id", "find"}});
    ok(im_, "plugin:menu|set_accelerator", {{"rid", find["rid"]}, {"accelerator", "Alt+F"}});
    EXPECT_FALSE(press(GDK_KEY_k, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_TRUE(press(GDK_KEY_f, GDK_MOD1_MASK));
    // Two choices, one by each key. The old key pressed after the change added none.
    EXPECT_EQ(event_ids("menu::item-clicked"), (std::vector<std::string>{"find", "find"}));

    // The standard edit entries show their keys but do not take them from the web view.
    ok(im_, "plugin:menu|set_as_window_menu", {{"rid", edit}});
    ASSERT_TRUE(pump_until([&] { return bar() && gtk_widget_get_mapped(bar()); }));
    GtkWidget* copy = find_item(bar(), "Copy");
    ASSERT_NE(copy, nullptr);
    guint key = 0;
    GdkModifierType mods{};
    // Reads the key from the label inside the menu item, which is what the user sees. A binding is
    // a separate matter: the press below finds none, so Ctrl+C is left for the web view.
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(copy))), &key, &mods);
    EXPECT_EQ(key, static_cast<guint>(GDK_KEY_c));
    EXPECT_EQ(mods, GDK_CONTROL_MASK);
    EXPECT_FALSE(press(GDK_KEY_c, GDK_CONTROL_MASK));
    EXPECT_EQ(event_ids("menu::item-clicked").size(), 2u);
    (void)edit_entries;
}

TEST_F(WindowMenuTest, DefaultEditEntriesActOnTheWebView) {
    std::uint64_t edit = ok(im_, "plugin:menu|create_default").get<std::uint64_t>();
    bool loaded = false;
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK needs. Such a
    // lambda can capture nothing, so the flag travels through the data pointer.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
                         if (ev == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(view_, "<html><body><p>quillmoor menu text</p></body></html>", "about:blank");
    ASSERT_TRUE(pump_until([&] { return loaded; }));
    // The bar comes after the page has loaded: the web view moves under it and keeps its page.
    ok(im_, "plugin:menu|set_as_window_menu", {{"rid", edit}});
    ASSERT_EQ(window_rows().back(), GTK_WIDGET(view_));

    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // A known other text goes in first, so that the wait below can end only on what the Copy entry
    // put there.
    gtk_clipboard_set_text(clipboard, "before", -1);
    // Copy takes the selection, so Select All has to come first.
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(bar(), "Select All")));
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(bar(), "Copy")));
    std::string copied;
    // The copied text does not arrive at once, so the clipboard is read again until it holds the
    // page's text. GTK returns a newly allocated string, or null when there is no text; the string
    // is copied and then freed. Searching within it allows for white space around the paragraph.
    ASSERT_TRUE(pump_until([&] {
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        copied = text ? text : "";
        g_free(text);
        return copied.find("quillmoor menu text") != std::string::npos;
    })) << "clipboard holds: " << copied;
    // Entries that act on the web view themselves still report the choice to the page.
    EXPECT_EQ(event_ids("menu::item-clicked"), (std::vector<std::string>{"select_all", "copy"}));
    EXPECT_EQ(events_[0].second["menu"], edit);
}

// The visible pop-up menu attached to the window, if any.
GtkWidget* shown_popup(GtkWidget* window) {
    GtkWidget* found = nullptr;
    // GTK puts a menu into a toplevel window of its own, so it is not among the children of our
    // window. The attach widget tells which window it belongs to, and the visibility check leaves
    // out menus that have been closed.
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        if (GTK_IS_MENU(child) && gtk_menu_get_attach_widget(GTK_MENU(child)) == window && gtk_widget_get_visible(child))
            found = child;
    }
    // Frees the list only; the windows in it belong to GTK.
    g_list_free(tops);
    return found;
}

TEST_F(WindowMenuTest, PopupShowsTheMenuAndReportsTheChoice) {
    std::uint64_t rid = menu({{{"id", "stage"}, {"text", "Stage"}}, {{"kind", "separator"}}, {{"id", "discard"}, {"text", "Discard"}}});
    ok(im_, "plugin:menu|popup", {{"rid", rid}, {"position", {{"x", 20}, {"y", 30}}}});
    GtkWidget* popup = nullptr;
    // The menu may appear only after the main loop has run, so the condition keeps looking and
    // stores the widget it finds for use below.
    ASSERT_TRUE(pump_until([&] { return (popup = shown_popup(window_)) != nullptr; }));
    EXPECT_EQ(labels_of(popup), (std::vector<std::string>{"Stage", "-", "Discard"}));

    // Choosing closes the menu first, then the entry reports.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(popup), find_item(popup, "Discard"), TRUE);
    // Waits for both the event and the closed menu, as the two need not come in the same turn of
    // the loop.
    ASSERT_TRUE(pump_until([&] { return !events_.empty() && shown_popup(window_) == nullptr; }));
    EXPECT_EQ(events_[0].second, (json{{"menu", rid}, {"id", "discard"}}));

    // At the pointer when no position is given.
    ok(im_, "plugin:menu|popup", {{"rid", rid}});
    ASSERT_TRUE(pump_until([&] { return shown_popup(window_) != nullptr; }));
    // Closes the menu without a choice, and the drained loop then completes the closing before the
    // next pop-up is asked for.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown_popup(window_)));
    drain_main_loop();

    EXPECT_EQ(failure(im_, "plugin:menu|popup", {{"rid", rid}, {"window", "other"}}), "window not found: other");
    // The last two refusals differ: a window name that is not known, and the known window "main"
    // while it is hidden.
    gtk_widget_hide(window_);
    EXPECT_EQ(failure(im_, "plugin:menu|popup", {{"rid", rid}}), "window main is not shown");
}

}  // namespace
}  // namespace qm::test

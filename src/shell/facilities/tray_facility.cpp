// The tray facility: "plugin:tray|<command>" with one JSON object of arguments. Trays, menus
// and images are named by the resource ids ("rid") the facilities hand out.
//
//   new {"id"?, "icon"?: image rid, "menu"?: menu rid, "tooltip"?, "title"?, "showMenuOnLeftClick"?}
//       -> rid                                   (the id defaults to "tray-" and the rid)
//   get_by_id {"id"} -> rid | null               remove_by_id {"id"} -> bool (whether one went)
//   set_icon {"rid", "icon": image rid | null (a generic icon)}
//   set_menu {"rid", "menu": menu rid | null (an empty menu)}
//   set_tooltip {"rid", "tooltip": text | null}  set_title {"rid", "title": text | null}
//   set_visible {"rid", "visible"}
//   set_temp_dir_path {"rid", "path"}            an absolute folder owned by this user; the icon
//                                                files go to a private folder made inside it
//   set_icon_as_template {"rid", "asTemplate"}, set_icon_with_as_template {"rid", "icon", "asTemplate"}:
//       template images are a macOS notion; the flag is accepted and ignored, the icon applied
//   set_show_menu_on_left_click {"rid", "onLeft"}: kept; the tray host decides what a left
//       click does with the indicator protocol
// All commands but new, get_by_id and remove_by_id answer null. A click the host reports sends
// "tray::icon-clicked" {"id": tray id, "button": "left"}; a chosen menu entry sends the menu's
// "menu::item-clicked". Without a tray host, new fails with "No tray host is available on this
// desktop".
#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/platform/log.hpp"
#include "shell/facilities/menu_tray.hpp"

namespace qm::shell {
namespace {

using Json = call::Json;
using call::Args;

spdlog::logger& lg() { return log::logger("quillmoor_lib::shell"); }

struct TrayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::shared_ptr<PageTray> tray_arg(MenuTrayState& st, const Args& args) {
    auto id = args.req<std::uint64_t>("rid");
    auto it = st.trays.find(id);
    if (it == st.trays.end()) throw TrayError(fmt::format("tray {} not found", id));
    return it->second;
}

std::shared_ptr<PageTray> find_by_id(MenuTrayState& st, const std::string& id) {
    for (const auto& [rid, tray] : st.trays)
        if (tray->tray->id() == id) return tray;
    return nullptr;
}

void apply_icon(WindowShell::Impl& im, PageTray& tray, std::optional<std::uint64_t> image) {
    if (!image) {
        tray.tray->clear_icon();
        return;
    }
    GdkPixbuf* pix = nullptr;
    {
        std::lock_guard lock(im.resource_mutex);
        auto it = im.images.find(*image);
        if (it == im.images.end()) throw TrayError(fmt::format("image {} not found", *image));
        pix = GDK_PIXBUF(g_object_ref(it->second));
    }
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pix) ? GDK_PIXBUF(g_object_ref(pix)) : gdk_pixbuf_add_alpha(pix, FALSE, 0, 0, 0);
    g_object_unref(pix);
    int width = gdk_pixbuf_get_width(rgba), height = gdk_pixbuf_get_height(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* px = gdk_pixbuf_read_pixels(rgba);
    std::vector<std::uint8_t> packed;
    packed.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) packed.insert(packed.end(), px + y * stride, px + y * stride + width * 4);
    g_object_unref(rgba);
    auto set = tray.tray->set_icon(packed, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!set) throw TrayError(set.error());
}

void apply_menu(MenuTrayState& st, PageTray& tray, std::optional<std::uint64_t> menu_rid) {
    if (!menu_rid) {
        tray.tray->set_native_menu(nullptr);
        tray.menu.reset();
        return;
    }
    auto it = st.menus.find(*menu_rid);
    if (it == st.menus.end()) throw TrayError(fmt::format("menu {} not found", *menu_rid));
    tray.menu = it->second;
    tray.tray->set_native_menu(GTK_MENU(build_menu_view(tray.menu, MenuView::Plain)));
}

Json tray_command(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    MenuTrayState& st = menu_tray_state(im);
    if (cmd == "new") {
        // Read everything first, so that a bad argument leaves no half-made tray behind.
        auto id = args.opt<std::string>("id");
        auto icon = args.opt<std::uint64_t>("icon");
        auto menu = args.opt<std::uint64_t>("menu");
        auto tooltip = args.opt<std::string>("tooltip");
        auto title = args.opt<std::string>("title");
        auto on_left = args.opt<bool>("showMenuOnLeftClick");
        if (menu && !st.menus.contains(*menu)) throw TrayError(fmt::format("menu {} not found", *menu));
        std::uint64_t tray_rid = next_resource_id(im);
        std::string tray_id = id.value_or(fmt::format("tray-{}", tray_rid));
        auto made = Tray::create(tray_id);
        if (!made) throw TrayError(made.error());
        auto tray = std::make_shared<PageTray>();
        tray->rid = tray_rid;
        tray->tray = std::move(*made);
        tray->show_menu_on_left_click = on_left.value_or(true);
        if (title) tray->tray->set_title(*title);
        if (tooltip) tray->tray->set_tooltip(*tooltip);
        if (icon) apply_icon(im, *tray, icon);
        if (menu) apply_menu(st, *tray, menu);
        std::weak_ptr<MenuContext> context = st.context;
        tray->tray->on_left_click([context, tray_id] {
            if (auto c = context.lock(); c && c->emit)
                c->emit("tray::icon-clicked", Json{{"id", tray_id}, {"button", "left"}});
        });
        st.trays[tray_rid] = tray;
        return tray_rid;
    }
    if (cmd == "get_by_id") {
        auto tray = find_by_id(st, args.req<std::string>("id"));
        return tray ? Json(tray->rid) : Json(nullptr);
    }
    if (cmd == "remove_by_id") {
        auto tray = find_by_id(st, args.req<std::string>("id"));
        if (!tray) return false;
        st.trays.erase(tray->rid);
        return true;
    }
    auto tray = tray_arg(st, args);
    if (cmd == "set_icon") {
        apply_icon(im, *tray, args.opt<std::uint64_t>("icon"));
        return nullptr;
    }
    if (cmd == "set_icon_with_as_template") {
        args.opt<bool>("asTemplate");  // checked, then ignored: template images are a macOS notion
        apply_icon(im, *tray, args.opt<std::uint64_t>("icon"));
        return nullptr;
    }
    if (cmd == "set_icon_as_template") {
        args.opt<bool>("asTemplate");  // checked, then ignored
        return nullptr;
    }
    if (cmd == "set_menu") {
        apply_menu(st, *tray, args.opt<std::uint64_t>("menu"));
        return nullptr;
    }
    if (cmd == "set_tooltip") {
        tray->tray->set_tooltip(args.opt<std::string>("tooltip").value_or(""));
        return nullptr;
    }
    if (cmd == "set_title") {
        tray->tray->set_title(args.opt<std::string>("title").value_or(""));
        return nullptr;
    }
    if (cmd == "set_visible") {
        tray->tray->set_visible(args.req<bool>("visible"));
        return nullptr;
    }
    if (cmd == "set_temp_dir_path") {
        auto set = tray->tray->set_temp_dir(args.req<std::string>("path"));
        if (!set) throw TrayError(set.error());
        return nullptr;
    }
    if (cmd == "set_show_menu_on_left_click") {
        tray->show_menu_on_left_click = args.req<bool>("onLeft");
        return nullptr;
    }
    throw TrayError(fmt::format("tray command {} is not available", cmd));
}

}  // namespace

void tray_call(WindowShell::Impl& im, const std::string& cmd, const Args& args, const std::shared_ptr<call::Reply>& reply) {
    try {
        reply->resolve(tray_command(im, cmd, args));
    } catch (const std::exception& e) {
        lg().debug("tray {} refused: {}", cmd, e.what());
        reply->reject(e.what());
    }
}

}  // namespace qm::shell

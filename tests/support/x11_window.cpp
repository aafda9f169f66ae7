// X11 lives in its own file: its macros (Success, Status, ...) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

#include "webdriver.hpp"

namespace qm::test {

namespace {

// A window may go away between two requests about it (the program closes it while a search walks
// the tree); Xlib's default handler would end the test process on that BadWindow. Such a request
// then simply fails, and the callers answer "not found" or false.
int ignore_x_error(::Display*, XErrorEvent*) { return 0; }

struct Display {
    ::Display* d = XOpenDisplay(nullptr);
    Display() { XSetErrorHandler(ignore_x_error); }
    ~Display() {
        if (d) XCloseDisplay(d);
    }
};

std::optional<Window> search(::Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = title == name;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < n && !found; ++i) found = search(d, children[i], title);
    if (children) XFree(children);
    return found;
}

}  // namespace

std::optional<unsigned long> X11Window::find_by_title(const std::string& title) {
    Display x;
    if (!x.d) return std::nullopt;
    return search(x.d, DefaultRootWindow(x.d), title);
}

bool X11Window::send_close(unsigned long window) {
    Display x;
    if (!x.d) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", True);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    Status ok = XSendEvent(x.d, window, False, NoEventMask, &ev);
    XFlush(x.d);
    return ok != 0;
}

bool X11Window::is_mapped(unsigned long window) {
    Display x;
    if (!x.d) return false;
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(x.d, window, &attrs)) return false;
    return attrs.map_state == IsViewable;
}

bool X11Window::set_focus(std::optional<unsigned long> window) {
    Display x;
    if (!x.d) return false;
    XSetInputFocus(x.d, window ? static_cast<Window>(*window) : None, RevertToNone, CurrentTime);
    XSync(x.d, False);
    return true;
}

bool X11Window::capture_png(unsigned long window, const std::filesystem::path& file) {
    Display x;
    if (!x.d) return false;
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(x.d, window, &attrs) || attrs.width <= 0 || attrs.height <= 0) return false;
    XImage* img = XGetImage(x.d, window, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                            AllPlanes, ZPixmap);
    if (!img) return false;
    std::vector<guchar> rgb(static_cast<size_t>(attrs.width) * attrs.height * 3);
    for (int y = 0; y < attrs.height; ++y) {
        for (int xx = 0; xx < attrs.width; ++xx) {
            unsigned long p = XGetPixel(img, xx, y);
            size_t o = (static_cast<size_t>(y) * attrs.width + xx) * 3;
            rgb[o] = static_cast<guchar>((p & img->red_mask) >> 16);
            rgb[o + 1] = static_cast<guchar>((p & img->green_mask) >> 8);
            rgb[o + 2] = static_cast<guchar>(p & img->blue_mask);
        }
    }
    XDestroyImage(img);
    GdkPixbuf* pix = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, attrs.width, attrs.height,
                                              attrs.width * 3, nullptr, nullptr);
    std::filesystem::create_directories(file.parent_path());
    gboolean ok = gdk_pixbuf_save(pix, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(pix);
    return ok;
}

bool X11Window::resize(unsigned long window, int width, int height) {
    Display x;
    if (!x.d || width <= 0 || height <= 0) return false;
    // At the screen's corner, so a window as large as the screen stays whole on it (and can be
    // captured).
    XMoveResizeWindow(x.d, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x.d, False);
    return true;
}

}  // namespace qm::test

// The floor under the window's start: a GTK window of the program's size holding one web view
// that shows a one-line page, with the same rendering switches the program sets for itself.
// Everything it waits for is the toolkit's and WebKit's own start (its processes, their
// libraries, the graphics driver), nothing of ours. The page names its first frame and its
// navigation in its title, in wall-clock milliseconds; each is printed on a line of its own
// ("FRAME <ms> NAV <ms>") for the benchmark that started it.
//
//   qm_bare_view
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body><p>Repositories</p><script>"
    "requestAnimationFrame(() => { document.title = 'FRAME ' + (performance.timeOrigin + performance.now()) +"
    " ' NAV ' + performance.timeOrigin; });"
    "</script></body></html>";

void on_title(GObject* view, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    if (!title || !*title) return;
    std::printf("%s\n", title);
    std::fflush(stdout);
}

void on_activate(GtkApplication* app, gpointer) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
    gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
    // The program turns these on for itself (src/app/run.cpp); the floor is measured the same way.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    const char* dmabuf_off = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (dmabuf_off && std::strcmp(dmabuf_off, "1") == 0) setenv("GDK_GL", "disable", 0);
    GtkApplication* app = gtk_application_new("com.zorvharbor.quillmoor.bench.bareview", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
    const int code = g_application_run(G_APPLICATION(app), argc, argv);
    g_object_unref(app);
    return code;
}

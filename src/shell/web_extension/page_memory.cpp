// Loaded by WebKit into the window's web process. The page streams tens of thousands of answers
// (a status per repository) and keeps a small part of each; what it drops stands in the script
// engine's heap until something allocates enough to start a collection, and once the list is
// quiet nothing does, so the process would keep the garbage of the whole stream for as long as
// the window stays open. The page calls the function added here once a long run of answers has
// drained and the page is idle: one full collection. The engine's allocator hands the freed
// pages back to the system on its own within a second or so; glibc's heap is trimmed here.
#include <JavaScriptCore/JavaScript.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

// Exported by the engine's library, though not in its public headers: a full collection, swept,
// before it returns. The public JSGarbageCollect only makes the next collection come sooner,
// which with nothing allocating leaves most of the garbage standing.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef);

namespace {

// Only the program's own page gets the function.
constexpr const char* kAppPages = "quillmoor://localhost/";
constexpr const char* kFunctionName = "__qmReleaseMemory";

void release_memory(WebKitWebPage* page) {
    // The page's context as the engine's C interface takes it (the process has one engine, so
    // any context of the page names the heap to collect). WebKit marks both calls deprecated and
    // offers no other way from a page to that context.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!context) return;
    JSSynchronousGarbageCollectForDebugging(context);
    malloc_trim(0);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    const char* uri = webkit_frame_get_uri(frame);
    if (!uri || std::strncmp(uri, kAppPages, std::strlen(kAppPages)) != 0) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    // The function holds the page weakly: the page holds the window that holds the function.
    auto* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, page);
    JSCValue* fn = jsc_value_new_function(
        context, kFunctionName, G_CALLBACK(+[](gpointer data) {
            auto* held = static_cast<WebKitWebPage*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
            if (!held) return;
            release_memory(held);
            g_object_unref(held);
        }),
        weak,
        [](gpointer data) {
            g_weak_ref_clear(static_cast<GWeakRef*>(data));
            g_free(data);
        },
        G_TYPE_NONE, 0);
    jsc_context_set_value(context, kFunctionName, fn);
    g_object_unref(fn);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}

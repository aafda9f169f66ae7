// Runs bench/frontend/list_heap.ts (bundled) in the window's own script engine, without the
// window: the engine's heap after full, synchronous collections (gcHeap), COUNT, and a timer queue
// whose clock moves to the next timer as soon as nothing else is left to run, so a run takes
// no waiting and gives the same figure every time. The web view's engine lays out objects and
// strings otherwise than Node's: the figures of the two differ, and only this one is the
// window's.
//
//   list_heap_host SCRIPT COUNT
#include <JavaScriptCore/JavaScript.h>
#include <stdio.h>
#include <stdlib.h>

// Exported by the engine's library beside its public interface, for tools that measure it.
extern void JSSynchronousGarbageCollectForDebugging(JSContextRef);
extern JSObjectRef JSGetMemoryUsageStatistics(JSContextRef);

static JSValueRef print(JSContextRef ctx, JSObjectRef fn, JSObjectRef self, size_t argc, const JSValueRef argv[], JSValueRef* exc) {
    for (size_t i = 0; i < argc; i++) {
        JSStringRef s = JSValueToStringCopy(ctx, argv[i], exc);
        if (!s) return NULL;
        size_t size = JSStringGetMaximumUTF8CStringSize(s);
        char* text = malloc(size);
        JSStringGetUTF8CString(s, text, size);
        JSStringRelease(s);
        printf("%s%s", i ? " " : "", text);
        free(text);
    }
    printf("\n");
    fflush(stdout);
    return JSValueMakeUndefined(ctx);
}

static JSValueRef gc_heap(JSContextRef ctx, JSObjectRef fn, JSObjectRef self, size_t argc, const JSValueRef argv[], JSValueRef* exc) {
    for (int i = 0; i < 3; i++) JSSynchronousGarbageCollectForDebugging(ctx);
    JSStringRef name = JSStringCreateWithUTF8CString("heapSize");
    JSValueRef size = JSObjectGetProperty(ctx, JSGetMemoryUsageStatistics(ctx), name, exc);
    JSStringRelease(name);
    return size;
}

static void define(JSGlobalContextRef ctx, const char* name, JSObjectCallAsFunctionCallback call) {
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), n, JSObjectMakeFunctionWithCallback(ctx, n, call), 0, NULL);
    JSStringRelease(n);
}

// Runs `source`; false (and the exception on standard error) when it throws.
static int run(JSGlobalContextRef ctx, const char* source, JSValueRef* result) {
    JSStringRef s = JSStringCreateWithUTF8CString(source);
    JSValueRef exc = NULL;
    JSValueRef r = JSEvaluateScript(ctx, s, NULL, NULL, 1, &exc);
    JSStringRelease(s);
    if (exc) {
        JSStringRef text = JSValueToStringCopy(ctx, exc, NULL);
        char buf[4096] = "";
        if (text) JSStringGetUTF8CString(text, buf, sizeof buf), JSStringRelease(text);
        fprintf(stderr, "list_heap_host: %s\n", buf);
        return 0;
    }
    if (result) *result = r;
    return 1;
}

// What the page's modules look for when they are loaded (the channel to the native side is
// never used here), and the timers.
static const char* prelude =
    "globalThis.EventTarget = class { dispatchEvent() { return true; } addEventListener() {} removeEventListener() {} };"
    "globalThis.Event = class {};"
    "globalThis.CustomEvent = class extends Event {};"
    "globalThis.console = { log: (...a) => print(a.join(' ')), error: (...a) => print(a.join(' ')), warn: () => {} };"
    "const timers = []; let now = 0; let nextId = 1;"
    "globalThis.setTimeout = (fn, ms = 0, ...args) => { const id = nextId++; timers.push({ id, at: now + Math.max(0, Number(ms) || 0), fn, args }); return id; };"
    "globalThis.clearTimeout = (id) => { const k = timers.findIndex((t) => t.id === id); if (k >= 0) timers.splice(k, 1); };"
    "globalThis.nextTimer = () => {"
    "  if (timers.length === 0) return false;"
    "  let k = 0;"
    "  for (let i = 1; i < timers.length; i++) if (timers[i].at < timers[k].at) k = i;"
    "  const t = timers.splice(k, 1)[0];"
    "  now = Math.max(now, t.at);"
    "  t.fn(...t.args);"
    "  return true;"
    "};";

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: list_heap_host SCRIPT COUNT\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    rewind(f);
    char* script = malloc(size + 1);
    if (fread(script, 1, size, f) != (size_t)size) return 1;
    script[size] = 0;
    fclose(f);

    JSGlobalContextRef ctx = JSGlobalContextCreate(NULL);
    define(ctx, "print", print);
    define(ctx, "gcHeap", gc_heap);
    char count[64];
    snprintf(count, sizeof count, "globalThis.COUNT = %d;", atoi(argv[2]));
    if (!run(ctx, count, NULL) || !run(ctx, prelude, NULL) || !run(ctx, script, NULL)) return 1;
    // Each call returns to the engine, which runs the promise reactions it queued, then the next timer.
    for (;;) {
        JSValueRef more;
        if (!run(ctx, "nextTimer()", &more)) return 1;
        if (!JSValueToBoolean(ctx, more)) break;
    }
    JSGlobalContextRelease(ctx);
    return 0;
}

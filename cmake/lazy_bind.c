/* The first call of a function of a library that cmake/QmLazyLibrary.cmake stands in for: loads
 * the library once (by its SONAME, into the global scope as a linked library would be), finds
 * the function and puts its address into the stand-in's table. A library or function that cannot
 * be had ends the process with its name: calling on would run no code at all. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

/* The names are one text, each reached by its offset from the text's start. */
struct qm_lazy_library {
    const char* soname;
    const char* text;
    const unsigned int* offsets;
    void** slots;
    unsigned long count;
};

static pthread_mutex_t qm_lazy_lock = PTHREAD_MUTEX_INITIALIZER;

/* The handles of the libraries opened, by descriptor. */
struct qm_lazy_opened {
    const struct qm_lazy_library* library;
    void* handle;
};
static struct qm_lazy_opened qm_lazy_handles[16];
static int qm_lazy_count;

__attribute__((visibility("hidden"))) void* qm_lazy_bind(struct qm_lazy_library* library, unsigned long index) {
    pthread_mutex_lock(&qm_lazy_lock);
    void* handle = NULL;
    for (int i = 0; i < qm_lazy_count; ++i)
        if (qm_lazy_handles[i].library == library) handle = qm_lazy_handles[i].handle;
    if (!handle) {
        handle = dlopen(library->soname, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            fprintf(stderr, "cannot load %s: %s\n", library->soname, dlerror());
            abort();
        }
        if (qm_lazy_count < 16) {
            qm_lazy_handles[qm_lazy_count].library = library;
            qm_lazy_handles[qm_lazy_count].handle = handle;
            ++qm_lazy_count;
        }
    }
    const char* name = index < library->count ? library->text + library->offsets[index] : "?";
    void* function = index < library->count ? dlsym(handle, name) : NULL;
    if (!function) {
        fprintf(stderr, "%s has no function %s\n", library->soname, name);
        abort();
    }
    __atomic_store_n(&library->slots[index], function, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&qm_lazy_lock);
    return function;
}

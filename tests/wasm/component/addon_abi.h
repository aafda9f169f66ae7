// What the freestanding C add-ons share: a bump allocator exported as the canonical ABI's
// realloc (growing memory as it goes, never freeing), and the result area their exports
// answer pointers into.
#pragma once
#include <stdint.h>

#define EXPORT(name) __attribute__((export_name(name)))

extern unsigned char __heap_base;
static uintptr_t heap_top;
static uint8_t results[64] __attribute__((aligned(8)));

EXPORT("cabi_realloc")
void* cabi_realloc(void* old, uint32_t old_size, uint32_t align, uint32_t new_size) {
    if (!heap_top) heap_top = (uintptr_t)&__heap_base;
    heap_top = (heap_top + align - 1) & ~(uintptr_t)(align - 1);
    uintptr_t p = heap_top;
    heap_top += new_size;
    uint32_t have = __builtin_wasm_memory_size(0) * 65536u;
    if (heap_top > have) __builtin_wasm_memory_grow(0, (heap_top - have + 65535) / 65536);
    if (old) __builtin_memcpy((void*)p, old, old_size < new_size ? old_size : new_size);
    return (void*)p;
}

static void put32(uint32_t at, uint32_t v) { *(uint32_t*)(results + at) = v; }
static void clear(void) { __builtin_memset(results, 0, sizeof results); }

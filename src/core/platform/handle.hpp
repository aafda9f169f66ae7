#pragma once
// Ownership of the objects C libraries hand out, one design for all of them. A Handle owns a
// pointer and frees it with the library's own function when it goes; out() lets a C function
// fill a handle through its out-parameter; a ValueHandle keeps a C object that lives as a value
// (spawn attributes, thread attributes) between its init and destroy functions. No cleanup call
// is then left to an error path written by hand.
//
// Typical use:
//
//   platform::Handle<char, &curl_free> host;
//   curl_url_get(url.get(), CURLUPART_HOST, platform::out(host), 0);  // host owns the result
//
//   platform::Dir dir(::opendir(path));   // closed on every way out of the scope
//   if (!dir) return std::unexpected(errno);
//
// A Handle moves but never copies, and a moved-from handle is empty, so an object is freed
// exactly once. The free function's result is dropped: where it matters (fclose after writes)
// release() the pointer and call it yourself.
#include <dirent.h>
#include <stdio.h>

#include <memory>
#include <type_traits>

namespace qm::platform {

// The deleter of a Handle: calls `Free` on a non-null pointer (the smart pointer never passes
// null) and ignores what it answers (closedir's and fclose's int).
template <class T, auto Free>
struct FreeWith {
    void operator()(T* p) const noexcept { (void)Free(p); }
};

template <class T, auto Free>
using Handle = std::unique_ptr<T, FreeWith<T, Free>>;

// The handles of the C library's own resources.
using Dir = Handle<DIR, &::closedir>;
using File = Handle<FILE, &::fclose>;

// Adapts a handle to a C out-parameter: `lib_make(out(handle), ...)`. Whatever the function
// stored is owned by the handle once the full expression ends (an older object is freed, and a
// function that stored nothing leaves the handle empty); until then the handle still shows its
// old state, so test it in the next statement, not beside the call.
template <class H>
class OutParam {
public:
    explicit OutParam(H& owner) : owner_(owner) {}
    ~OutParam() { owner_.reset(raw_); }
    OutParam(const OutParam&) = delete;
    OutParam& operator=(const OutParam&) = delete;
    operator typename H::pointer*() { return &raw_; }

private:
    H& owner_;
    typename H::pointer raw_ = nullptr;
};

template <class H>
OutParam<H> out(H& owner) {
    return OutParam<H>(owner);
}

// A C object that lives as a value and is set up by `Init` and torn down by `Destroy`, both
// taking its address (posix_spawnattr_t with posix_spawnattr_init and posix_spawnattr_destroy).
// `Init` answers 0 or an errno, as those functions do; `Destroy` runs only after an `Init` that
// succeeded. The library may keep the object's address, and POSIX leaves copies of these objects
// undefined, so a ValueHandle neither copies nor moves: declare it where it is used.
template <class T, auto Init, auto Destroy>
class ValueHandle {
public:
    ValueHandle() : init_error_(Init(&value_)) {}
    ~ValueHandle() {
        if (init_error_ == 0) (void)Destroy(&value_);
    }
    ValueHandle(const ValueHandle&) = delete;
    ValueHandle& operator=(const ValueHandle&) = delete;

    // 0 when the object is ready for use, else the errno `Init` answered.
    int init_error() const { return init_error_; }
    T* get() { return &value_; }
    const T* get() const { return &value_; }

private:
    T value_;
    int init_error_;
};

}  // namespace qm::platform

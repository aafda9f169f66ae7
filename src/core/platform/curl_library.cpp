#include "core/platform/curl_library.hpp"

#include <dlfcn.h>

#include <string>
#include <variant>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"

namespace qm::http::libcurl {
namespace {

// The library the program was built against; its soname is part of libcurl's ABI.
constexpr const char* kSoname = "libcurl.so.4";

// Fills one slot of the table; the first name not found is kept for the failure text.
template <class Fn>
void bind(void* library, const char* name, Fn& slot, std::string& missing) {
    slot = reinterpret_cast<Fn>(::dlsym(library, name));
    if (!slot && missing.empty()) missing = name;
}

// The loaded table, or the text every caller fails with when loading did not work.
std::variant<Api, std::string> load() {
    void* library = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        return fmt::format("The HTTP library {} could not be loaded: {}", kSoname, why ? why : "unknown error");
    }
    Api api{};
    std::string missing;
    bind(library, "curl_easy_init", api.easy_init, missing);
    bind(library, "curl_easy_cleanup", api.easy_cleanup, missing);
    bind(library, "curl_easy_reset", api.easy_reset, missing);
    bind(library, "curl_easy_setopt", api.easy_setopt, missing);
    bind(library, "curl_easy_getinfo", api.easy_getinfo, missing);
    bind(library, "curl_easy_perform", api.easy_perform, missing);
    bind(library, "curl_easy_strerror", api.easy_strerror, missing);
    bind(library, "curl_slist_append", api.slist_append, missing);
    bind(library, "curl_slist_free_all", api.slist_free_all, missing);
    bind(library, "curl_url", api.url, missing);
    bind(library, "curl_url_cleanup", api.url_cleanup, missing);
    bind(library, "curl_url_set", api.url_set, missing);
    bind(library, "curl_url_get", api.url_get, missing);
    bind(library, "curl_free", api.free, missing);
    decltype(&::curl_global_init) global_init = nullptr;
    bind(library, "curl_global_init", global_init, missing);
    // The library stays open for the rest of the process: handles and callbacks point into it.
    if (!missing.empty()) return fmt::format("The HTTP library {} lacks the function {}", kSoname, missing);
    if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
        return fmt::format("The HTTP library {} could not be initialised (code {})", kSoname, static_cast<int>(rc));
    return api;
}

}  // namespace

const Api& api() {
    static const std::variant<Api, std::string> loaded = [] {
        auto result = load();
        if (auto* text = std::get_if<std::string>(&result))
            log::logger("quillmoor_lib::platform").error("{}", *text);
        return result;
    }();
    if (auto* text = std::get_if<std::string>(&loaded)) throw AppError::other(*text);
    return std::get<Api>(loaded);
}

// Only objects api() made exist, so the table is loaded whenever these run.
void easy_cleanup(CURL* handle) noexcept { api().easy_cleanup(handle); }
void slist_free_all(curl_slist* list) noexcept { api().slist_free_all(list); }
void url_cleanup(CURLU* url) noexcept { api().url_cleanup(url); }
void free(char* text) noexcept { api().free(text); }

}  // namespace qm::http::libcurl

#pragma once
// libcurl, opened on the first HTTP request instead of linked into the program.
//
// Loading libcurl drags in LDAP, SASL, RTMP, GnuTLS and Kerberos at process start, and their
// symbol relocations cost every start of the window and of quillmoor-invoke (about a quarter of
// a trivial quillmoor-invoke run), while most runs never send a request. The HTTP client reaches
// libcurl only through the table below; the header gives its types and constants, and the
// pointers keep the header's own signatures.
#include <curl/curl.h>

namespace qm::http::libcurl {

struct Api {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_free) free;
};

// The library, opened and globally initialised once per process (safe from any thread). Throws
// AppError when it cannot be opened or lacks one of the functions; every later call fails the
// same way, with the same text.
const Api& api();

// Free functions for platform::Handle deleters; they run only on objects api() handed out.
void easy_cleanup(CURL* handle) noexcept;
void slist_free_all(curl_slist* list) noexcept;
void url_cleanup(CURLU* url) noexcept;
void free(char* text) noexcept;

}  // namespace qm::http::libcurl

#pragma once
// The answers of npm, PyPI, the crate registry and Maven Central as the latest-version lookups
// read them (Docker Hub's, GHCR's and Homebrew's are in registry_reply_records.hpp). Only the
// members a lookup uses; unknown members skipped, a repeated one refused. Read only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::integrations {

// npm: /{name}/latest
struct NpmLatest {
    std::optional<std::string> name;
    std::optional<std::string> version;
};

constexpr auto record_fields(const NpmLatest*) {
    using namespace records;
    return record<NpmLatest>("NpmLatest", opt("name", &NpmLatest::name), opt("version", &NpmLatest::version));
}

// PyPI: /pypi/{name}/json
struct PypiRelease {
    std::optional<std::string> upload_time;
};

constexpr auto record_fields(const PypiRelease*) {
    using namespace records;
    return record<PypiRelease>("PypiRelease", opt("upload_time", &PypiRelease::upload_time));
}

struct PypiInfo {
    std::string name;
    std::string version;
};

constexpr auto record_fields(const PypiInfo*) {
    using namespace records;
    return record<PypiInfo>("PypiInfo", req("name", &PypiInfo::name), req("version", &PypiInfo::version));
}

struct PypiResp {
    PypiInfo info;
    std::optional<std::map<std::string, std::vector<PypiRelease>>> releases;
};

constexpr auto record_fields(const PypiResp*) {
    using namespace records;
    return record<PypiResp>("PypiResp", req("info", &PypiResp::info), opt("releases", &PypiResp::releases));
}

// The crate registry: /api/v1/crates/{name}
struct CratesCrate {
    std::string name;
    std::optional<std::string> newest_version;
    std::optional<std::string> updated_at;
};

constexpr auto record_fields(const CratesCrate*) {
    using namespace records;
    using R = CratesCrate;
    return record<R>("CratesCrate", req("name", &R::name), opt("newest_version", &R::newest_version),
                     opt("updated_at", &R::updated_at));
}

struct CratesResp {
    CratesCrate crate;
};

constexpr auto record_fields(const CratesResp*) {
    using namespace records;
    return record<CratesResp>("CratesResp", req("crate", &CratesResp::crate));
}

// Maven Central's search: /solrsearch/select?...
namespace maven {

struct Doc {
    std::optional<std::string> g;
    std::optional<std::string> a;
    std::optional<std::string> latest_version;
    std::optional<std::int64_t> timestamp;  // milliseconds since the Unix epoch
};

constexpr auto record_fields(const Doc*) {
    using namespace records;
    return record<Doc>("Doc", opt("g", &Doc::g), opt("a", &Doc::a), opt("latestVersion", &Doc::latest_version),
                       opt("timestamp", &Doc::timestamp));
}

struct RespBody {
    std::vector<Doc> docs;
};

constexpr auto record_fields(const RespBody*) {
    using namespace records;
    return record<RespBody>("RespBody", req("docs", &RespBody::docs));
}

struct Resp {
    RespBody response;
};

constexpr auto record_fields(const Resp*) {
    using namespace records;
    return record<Resp>("Resp", req("response", &Resp::response));
}

}  // namespace maven

}  // namespace qm::integrations

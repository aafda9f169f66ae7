#pragma once
// The request records that the front end (and the loopback bridge) send to the workspace store's
// operations. Each is read from a JSON object by key or from an array of its values in order;
// keys a record does not define are ignored. The request that saves a workspace,
// WorkspaceSaveReq, stands beside Workspace in features/workspace/records.hpp.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::workspace {

struct WsIdBody {
    std::string id;
};

constexpr auto record_fields(const WsIdBody*) {
    using namespace records;
    return record<WsIdBody>("WsIdBody", req("id", &WsIdBody::id));
}

struct WorkspaceImportReq {
    std::string json;  // the exchange text
    bool replace = false;
};

constexpr auto record_fields(const WorkspaceImportReq*) {
    using namespace records;
    using R = WorkspaceImportReq;
    return record<R>("WorkspaceImportReq", req("json", &R::json), def("replace", &R::replace));
}

struct RepoTagReq {
    std::string path;
    std::string tag;
};

constexpr auto record_fields(const RepoTagReq*) {
    using namespace records;
    return record<RepoTagReq>("RepoTagReq", req("path", &RepoTagReq::path), req("tag", &RepoTagReq::tag));
}

struct RepoColorReq {
    std::string path;
    std::optional<std::string> color;  // none clears the colour
};

constexpr auto record_fields(const RepoColorReq*) {
    using namespace records;
    return record<RepoColorReq>("RepoColorReq", req("path", &RepoColorReq::path), def("color", &RepoColorReq::color));
}

struct RepoIconReq {
    std::string path;
    std::optional<std::string> icon;  // none clears the icon
};

constexpr auto record_fields(const RepoIconReq*) {
    using namespace records;
    return record<RepoIconReq>("RepoIconReq", req("path", &RepoIconReq::path), def("icon", &RepoIconReq::icon));
}

struct RepoNotesReq {
    std::string path;
    std::string notes;
};

constexpr auto record_fields(const RepoNotesReq*) {
    using namespace records;
    return record<RepoNotesReq>("RepoNotesReq", req("path", &RepoNotesReq::path), req("notes", &RepoNotesReq::notes));
}

struct NotificationAddReq {
    std::string kind;
    std::string title;
    std::string body;
    std::optional<std::string> repo;
    std::optional<std::string> link;
};

constexpr auto record_fields(const NotificationAddReq*) {
    using namespace records;
    using R = NotificationAddReq;
    return record<R>("NotificationAddReq", req("kind", &R::kind), req("title", &R::title), def("body", &R::body),
                     def("repo", &R::repo), def("link", &R::link));
}

struct RecentActionPushReq {
    std::string op;
    std::optional<std::string> repo;
    std::optional<std::string> detail;
};

constexpr auto record_fields(const RecentActionPushReq*) {
    using namespace records;
    using R = RecentActionPushReq;
    return record<R>("RecentActionPushReq", req("op", &R::op), def("repo", &R::repo), def("detail", &R::detail));
}

// No repository turns focus mode off.
struct FocusSetReq {
    std::optional<std::string> repo;
};

constexpr auto record_fields(const FocusSetReq*) {
    using namespace records;
    return record<FocusSetReq>("FocusSetReq", def("repo", &FocusSetReq::repo));
}

}  // namespace qm::workspace

#pragma once
// The origin remote's SSH or HTTPS form: shown, recommended from this machine's Git
// authentication, switched.
#include "core/call/wrapper.hpp"

namespace qm::commands_settings {

// `repoPath`: OriginUrlSchemeInfo.
ipc::Answer origin_url_scheme_get(ipc::Call& call);
// `repoPath`: OriginSchemeRecommendation.
ipc::Answer origin_url_scheme_recommend(ipc::Call& call);
// `req`: RemoteUrlApplyReq; RemoteUrlApplyResult.
ipc::Answer origin_url_scheme_apply(ipc::Call& call);
// `remoteUrl`: SchemeRecommendation.
ipc::Answer multiforge_remote_scheme_recommend(ipc::Call& call);

}  // namespace qm::commands_settings

#pragma once
// The origin remote's SSH or HTTPS form: shown, recommended from this machine's Git
// authentication, switched.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// `repoPath`: OriginUrlSchemeInfo.
call::Answer origin_url_scheme_get(call::Call& call);
// `repoPath`: OriginSchemeRecommendation.
call::Answer origin_url_scheme_recommend(call::Call& call);
// `req`: RemoteUrlApplyReq; RemoteUrlApplyResult.
call::Answer origin_url_scheme_apply(call::Call& call);
// `remoteUrl`: SchemeRecommendation.
call::Answer multiforge_remote_scheme_recommend(call::Call& call);

}  // namespace qm::forge::commands

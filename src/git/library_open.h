#pragma once
// What the Git engine tells the open() that libgit2's archive calls (library_open.c).
#ifdef __cplusplus
extern "C" {
#endif

// `path` (absolute, as the library will open it) is a rule file a configuration names
// (core.excludesFile, core.attributesFile, mailmap.file): it is followed where it is a link, as
// git follows it, even where it lies in a work tree. Other paths are passed over.
void qm_git_library_follow_rule_file(const char* path);

#ifdef __cplusplus
}
#endif

/* libgit2 is linked from its static archive (cmake/QmDependencies.cmake) and names the SSH and
 * Kerberos libraries it was built with. This program never has libgit2 make a connection: the git
 * executable does every fetch, push and clone. So those libraries are not linked; their entry
 * points here fail, and libgit2 answers any SSH or Negotiate attempt with its own error.
 *
 * libssh2_init succeeds (libgit2 refuses to start otherwise) and no session is ever made, so none
 * of the calls that need one is reached; they fail as well, should that change. The Kerberos
 * calls answer a failure major status, which libgit2 reports as "unknown negotiate error".
 * Its TLS stream is never set up either (below).
 *
 * No prototypes: each stand-in is one of three functions under another name. */
#include <stddef.h>

#include <git2/errors.h>

#define QM_SSH_FAILING(X) \
    X(libssh2_agent_connect) \
    X(libssh2_agent_disconnect) \
    X(libssh2_agent_free) \
    X(libssh2_agent_get_identity) \
    X(libssh2_agent_list_identities) \
    X(libssh2_agent_userauth) \
    X(libssh2_channel_close) \
    X(libssh2_channel_free) \
    X(libssh2_channel_process_startup) \
    X(libssh2_channel_read_ex) \
    X(libssh2_channel_set_blocking) \
    X(libssh2_channel_write_ex) \
    X(libssh2_exit) \
    X(libssh2_knownhost_checkp) \
    X(libssh2_knownhost_free) \
    X(libssh2_knownhost_readfile) \
    X(libssh2_session_disconnect_ex) \
    X(libssh2_session_free) \
    X(libssh2_session_handshake) \
    X(libssh2_session_last_error) \
    X(libssh2_session_method_pref) \
    X(libssh2_session_set_blocking) \
    X(libssh2_userauth_authenticated) \
    X(libssh2_userauth_keyboard_interactive_ex) \
    X(libssh2_userauth_password_ex) \
    X(libssh2_userauth_publickey) \
    X(libssh2_userauth_publickey_fromfile_ex) \
    X(libssh2_userauth_publickey_frommemory)

#define QM_SSH_NOTHING(X) \
    X(libssh2_agent_init) \
    X(libssh2_channel_open_ex) \
    X(libssh2_hostkey_hash) \
    X(libssh2_knownhost_init) \
    X(libssh2_session_abstract) \
    X(libssh2_session_hostkey) \
    X(libssh2_session_init_ex) \
    X(libssh2_userauth_list)

#define QM_GSS_FAILING(X) \
    X(gss_delete_sec_context) \
    X(gss_display_status) \
    X(gss_import_name) \
    X(gss_indicate_mechs) \
    X(gss_init_sec_context) \
    X(gss_release_buffer) \
    X(gss_release_name) \
    X(gss_release_oid_set)

static long qm_ssh_failed(void) { return -1; }
static void* qm_ssh_nothing(void) { return NULL; }
/* GSS_S_FAILURE: a routine error code 13. */
static unsigned int qm_gss_failed(void) { return 13u << 16; }

int libssh2_init(int flags) {
    (void)flags;
    return 0;
}

#define QM_AS(target, name) __typeof__(target) name __attribute__((alias(#target)));
#define QM_AS_SSH_FAILED(name) QM_AS(qm_ssh_failed, name)
#define QM_AS_SSH_NOTHING(name) QM_AS(qm_ssh_nothing, name)
#define QM_AS_GSS_FAILED(name) QM_AS(qm_gss_failed, name)
QM_SSH_FAILING(QM_AS_SSH_FAILED)
QM_SSH_NOTHING(QM_AS_SSH_NOTHING)
QM_GSS_FAILING(QM_AS_GSS_FAILED)

/* The name type of a host-based service: a pointer to an object identifier, here none. */
void* GSS_C_NT_HOSTBASED_SERVICE = NULL;

/* libgit2 sets up mbedTLS when it starts (its entropy source, a configuration, the system's
 * certificate bundle): about a millisecond of every process that reads a repository, for
 * connections it never makes. The link wraps libgit2's calls of its TLS stream (-Wl,--wrap): it is
 * never set up, and a TLS connection asked of libgit2 fails with an error. */
static const char kNoTls[] = "TLS connections are made by the git executable, not by libgit2 here";

int __wrap_git_mbedtls_stream_global_init(void) { return 0; }

static int qm_tls_refused(void) {
    git_error_set_str(GIT_ERROR_SSL, kNoTls);
    return -1;
}

#define QM_TLS_REFUSED(X) \
    X(__wrap_git_mbedtls_stream_new) \
    X(__wrap_git_mbedtls_stream_wrap) \
    X(__wrap_git_mbedtls__set_cert_location)
#define QM_AS_TLS_REFUSED(name) QM_AS(qm_tls_refused, name)
QM_TLS_REFUSED(QM_AS_TLS_REFUSED)

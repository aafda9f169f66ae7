#!/usr/bin/env bash
# Installs what building, running and testing Quillmoor need on Debian 12. Idempotent: only
# missing packages are installed, and the front end's npm packages only when the lock changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git ca-certificates
  # Git's large-file storage extension, which the large-file commands run
  git-lfs
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libgit2-dev libpcre2-dev libssl-dev
  libsodium-dev libbrotli-dev libcurl4-openssl-dev libsqlite3-dev libspdlog-dev libfmt-dev
  nlohmann-json3-dev libasio-dev libtomlplusplus-dev libhowardhinnant-date-dev
  libcpp-httplib-dev libx11-dev libxcb1-dev zlib1g-dev libsecret-1-dev libidn2-dev libayatana-appindicator3-1
  # inflating the objects of Git's pack files, linked in from its static archive
  libdeflate-dev
  # PostgreSQL's own grammar, which the database workbench's read-only SQL gate parses queries with
  libpg-query-dev
  # the database workbench's PostgreSQL and MySQL/MariaDB clients
  libpq-dev libmariadb-dev
  # programs the running system starts: curl carries FTP backups, ssh and sftp SFTP backups and
  # SSH remotes
  curl openssh-client
  # tests: GoogleTest, a virtual display, a session bus, the keyring and its command-line reader
  # (the integration tests check what was stored), the web driver
  libgtest-dev googletest xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools webkit2gtk-driver
  # tests: GnuPG keys in a private home for the commit-signing checks, and the locale data those
  # checks read Git's and GnuPG's German messages in
  gnupg locales
  # tests: a local HTTP proxy for the proxy settings, and a mock notification daemon on a test bus
  tinyproxy python3-dbusmock
  # tests: backup destinations on loopback (WebDAV, FTP, SFTP servers) and the restic engine
  rclone python3-pyftpdlib openssh-server restic
  # tests: wast2json and wat2wasm turn the WebAssembly test suite and test modules from text into binaries
  wabt
  # tests and the WebAssembly benchmark: C programs compiled to wasm32 (clang) and linked (wasm-ld)
  clang lld
  # tests: C add-on components that use WASI, built against its C library and compiler runtime
  wasi-libc libclang-rt-14-dev-wasm32
  # tests: the SQLite shell reads the analytics store as another program would
  sqlite3
  # tests and the add-on benchmark: real PostgreSQL and MariaDB servers the database workbench
  # queries (started in a temporary folder by the tests themselves)
  postgresql mariadb-server
  # tests and benchmark of the loopback bridge: a window manager on the virtual display and the
  # X tools that read what the server shows (window capture), PIL to decode the PNG it writes,
  # OpenSSL's HMAC for the identity proof, a private network on the bridge's own port (ip), and
  # wrk for the load
  openbox xdotool x11-utils x11-apps python3-pil openssl iproute2 wrk
  # tests and benchmark of signed add-ons: an independent Ed25519 signer of catalogs and packages
  python3-cryptography
  # tests: the add-on host's crash sweep kills or fails each of its operations at every system
  # call under strace; zip and unzip hold its package archives against the common tools
  strace zip unzip
  # tests and the add-on benchmark: python3's json and hashlib check the canonical and pretty
  # JSON bytes and their digests
  python3
  # tests: the IDE's language tools and task programs, run on fixture projects: PHP, Go, Rust
  # (cargo, rustfmt), Python formatters, PHP_CodeSniffer, the TypeScript compiler, "python", and
  # ripgrep, which the IDE search benchmark compares against
  php-cli golang-go cargo rustfmt black python3-autopep8 php-codesniffer node-typescript python-is-python3
  ripgrep
  # tests: the toolbox's real tools: podman (with crun and fuse-overlayfs) behind a docker shim,
  # Ansible running a local playbook, the mold linker and direnv looked up on PATH (ripgrep, above,
  # is what the toolbox search benchmark compares against too)
  podman crun fuse-overlayfs ansible-core mold direnv
  # tests: a C and C++ language server the IDE's language-server client is driven with (the
  # TypeScript, PHP, CSS, JSON, HTML and Python servers come from tests/support/npm)
  clangd
  # tests and the debugger benchmark: the real debug adapters the IDE's debugger is driven with,
  # debugpy for Python programs and GDB (under the Node adapter of tests/support/npm) for C
  # programs, and PHP's Xdebug, which the debugger reports
  python3-debugpy gdb php-xdebug
  # the drift benchmark: GNU time reads the most memory each hash takes
  time
  # tests: the PHP panel's tool runs and Artisan commands: PHPUnit on a fixture project, Composer
  # (only looked for), and the console library a fixture artisan file is built on
  phpunit composer php-symfony-console
  # tests: a real terminal emulator the "open in a terminal" commands start (and see fail without
  # a display)
  xterm
  # tests: the build and test runs on fixture projects: shellcheck's gcc-style findings, Clippy's
  # JSON messages, pytest, and Maven running JUnit 4 offline from Debian's own Maven repository
  # (Surefire, the compiler, resources and jar plugins); PHPUnit, above, runs a fixture project too
  shellcheck rust-clippy python3-pytest maven maven-debian-helper libsurefire-java libmaven-compiler-plugin-java
  libmaven-resources-plugin-java libmaven-jar-plugin-java junit4
  # tests: the compliance report's PDF checked by qpdf and read back as text by pdftotext
  qpdf poppler-utils
  # front end
  nodejs
  # fonts the web view renders with
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm comes with some Node.js packagings and separately with Debian's.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
# The toolbox tests apply manifests with kubectl; any kubectl on PATH serves.
if ! command -v kubectl >/dev/null 2>&1; then missing+=(kubernetes-client); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The signing checks run Git and GnuPG in German: the locale must be compiled once.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not compile the de_DE.UTF-8 locale"
fi

# Front-end packages: reinstall only when package-lock.json changed since the last install.
if [ -f "$root/frontend/package-lock.json" ]; then
  stamp="$root/frontend/node_modules/.qm-lock-sha256"
  want="$(sha256sum "$root/frontend/package-lock.json" | cut -d' ' -f1)"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "setup: npm ci in frontend/"
    (cd "$root/frontend" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" > "$stamp"
  fi
fi

# npm packages tests put on PATH or link into fixture projects, a folder each: the IDE's language
# tools (tests/support/npm), the toolbox's codemods (tests/support/codemods) and the test runners
# and linter of the build and test runs (tests/support/build_test) and the component tools of the
# WebAssembly tests (tests/wasm/component). Reinstalled only
# when a folder's lock changed, and without running any package's install scripts.
for tools_npm in "$root/tests/support/npm" "$root/tests/support/codemods" "$root/tests/support/build_test" \
                 "$root/tests/wasm/component"; do
  if [ -f "$tools_npm/package-lock.json" ]; then
    stamp="$tools_npm/node_modules/.qm-lock-sha256"
    want="$(sha256sum "$tools_npm/package-lock.json" | cut -d' ' -f1)"
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
      echo "setup: npm ci in ${tools_npm#"$root"/}/"
      (cd "$tools_npm" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
      echo "$want" > "$stamp"
    fi
  fi
done

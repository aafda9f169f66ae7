// The WASI 0.2.12 interface definitions the host implements, as published (the copies are
// checked against the pinned toolchain's own by the tests): io, clocks, random, filesystem,
// sockets and cli.
#include "wasm/wasi/interfaces.hpp"

namespace qm::wasm::wasi {

// Gives one view per package, each onto a string literal. Literals live as long as the program, so
// the views own nothing and can be kept or copied freely. The raw strings end at the closing
// parenthesis followed by wit and a quote, so the parentheses, angle brackets and line breaks of
// the definitions need no escaping. The package version stands in each package line, in the uses
// that cross packages and in the includes of the cli world. interfaces() appends the same version
// to its names, so a new version has to change all of these places together.
const std::vector<std::string_view>& wit_packages() {
    // The order of cases and fields is part of the binary interface, so reordering them changes
    // what guests see even if the names stay. The canonical ABI numbers cases from 0: in the
    // sockets error-code, unknown is 0 and access-denied is 1, and in stream-error, closed is 1.
    // Flags take bits in the same way, so in descriptor-flags read is 1, write is 2 and
    // mutate-directory, the sixth, is 32. Record fields are laid out in order with alignment:
    // datetime has seconds at offset 0, nanoseconds at 8, and takes 16 bytes.
    static const std::vector<std::string_view> packages = {
        R"wit(package wasi:io@0.2.12;
interface error {
    resource error {
        to-debug-string: func() -> string;
    }
}
interface poll {
    resource pollable {
        ready: func() -> bool;
        block: func();
    }
    poll: func(in: list<borrow<pollable>>) -> list<u32>;
}
interface streams {
    use error.{error};
    use poll.{pollable};
    variant stream-error {
        last-operation-failed(error),
        closed
    }
    resource input-stream {
        read: func(
            len: u64
        ) -> result<list<u8>, stream-error>;
        blocking-read: func(
            len: u64
        ) -> result<list<u8>, stream-error>;
        skip: func(
            len: u64,
        ) -> result<u64, stream-error>;
        blocking-skip: func(
            len: u64,
        ) -> result<u64, stream-error>;
        subscribe: func() -> pollable;
    }
    resource output-stream {
        check-write: func() -> result<u64, stream-error>;
        write: func(
            contents: list<u8>
        ) -> result<_, stream-error>;
        blocking-write-and-flush: func(
            contents: list<u8>
        ) -> result<_, stream-error>;
        flush: func() -> result<_, stream-error>;
        blocking-flush: func() -> result<_, stream-error>;
        subscribe: func() -> pollable;
        write-zeroes: func(
            len: u64
        ) -> result<_, stream-error>;
        blocking-write-zeroes-and-flush: func(
            len: u64
        ) -> result<_, stream-error>;
        splice: func(
            src: borrow<input-stream>,
            len: u64,
        ) -> result<u64, stream-error>;
        blocking-splice: func(
            src: borrow<input-stream>,
            len: u64,
        ) -> result<u64, stream-error>;
    }
}
world imports {
    import streams;
    import poll;
}
)wit",
        R"wit(package wasi:clocks@0.2.12;
interface monotonic-clock {
    use wasi:io/poll@0.2.12.{pollable};
    type instant = u64;
    type duration = u64;
    now: func() -> instant;
    resolution: func() -> duration;
    subscribe-instant: func(
        when: instant,
    ) -> pollable;
    subscribe-duration: func(
        when: duration,
    ) -> pollable;
}
@unstable(feature = clocks-timezone)
interface timezone {
    @unstable(feature = clocks-timezone)
    use wall-clock.{datetime};
    @unstable(feature = clocks-timezone)
    display: func(when: datetime) -> timezone-display;
    @unstable(feature = clocks-timezone)
    utc-offset: func(when: datetime) -> s32;
    @unstable(feature = clocks-timezone)
    record timezone-display {
        utc-offset: s32,
        name: string,
        in-daylight-saving-time: bool,
    }
}
interface wall-clock {
    record datetime {
        seconds: u64,
        nanoseconds: u32,
    }
    now: func() -> datetime;
    resolution: func() -> datetime;
}
world imports {
    import monotonic-clock;
    import wall-clock;
    @unstable(feature = clocks-timezone)
    import timezone;
}
)wit",
        R"wit(package wasi:random@0.2.12;
interface insecure-seed {
    insecure-seed: func() -> tuple<u64, u64>;
}
interface insecure {
    get-insecure-random-bytes: func(len: u64) -> list<u8>;
    get-insecure-random-u64: func() -> u64;
}
interface random {
    get-random-bytes: func(len: u64) -> list<u8>;
    get-random-u64: func() -> u64;
}
world imports {
    import random;
    import insecure;
    import insecure-seed;
}
)wit",
        R"wit(package wasi:filesystem@0.2.12;
interface preopens {
    use types.{descriptor};
    get-directories: func() -> list<tuple<descriptor, string>>;
}
interface types {
    use wasi:io/streams@0.2.12.{input-stream, output-stream, error};
    use wasi:clocks/wall-clock@0.2.12.{datetime};
    type filesize = u64;
    enum descriptor-type {
        unknown,
        block-device,
        character-device,
        directory,
        fifo,
        symbolic-link,
        regular-file,
        socket,
    }
    flags descriptor-flags {
        read,
        write,
        file-integrity-sync,
        data-integrity-sync,
        requested-write-sync,
        mutate-directory,
    }
    record descriptor-stat {
        %type: descriptor-type,
        link-count: link-count,
        size: filesize,
        data-access-timestamp: option<datetime>,
        data-modification-timestamp: option<datetime>,
        status-change-timestamp: option<datetime>,
    }
    flags path-flags {
        symlink-follow,
    }
    flags open-flags {
        create,
        directory,
        exclusive,
        truncate,
    }
    type link-count = u64;
    variant new-timestamp {
        no-change,
        now,
        timestamp(datetime),
    }
    record directory-entry {
        %type: descriptor-type,
        name: string,
    }
    enum error-code {
        access,
        would-block,
        already,
        bad-descriptor,
        busy,
        deadlock,
        quota,
        exist,
        file-too-large,
        illegal-byte-sequence,
        in-progress,
        interrupted,
        invalid,
        io,
        is-directory,
        loop,
        too-many-links,
        message-size,
        name-too-long,
        no-device,
        no-entry,
        no-lock,
        insufficient-memory,
        insufficient-space,
        not-directory,
        not-empty,
        not-recoverable,
        unsupported,
        no-tty,
        no-such-device,
        overflow,
        not-permitted,
        pipe,
        read-only,
        invalid-seek,
        text-file-busy,
        cross-device,
    }
    enum advice {
        normal,
        sequential,
        random,
        will-need,
        dont-need,
        no-reuse,
    }
    record metadata-hash-value {
       lower: u64,
       upper: u64,
    }
    resource descriptor {
        read-via-stream: func(
            offset: filesize,
        ) -> result<input-stream, error-code>;
        write-via-stream: func(
            offset: filesize,
        ) -> result<output-stream, error-code>;
        append-via-stream: func() -> result<output-stream, error-code>;
        advise: func(
            offset: filesize,
            length: filesize,
            advice: advice
        ) -> result<_, error-code>;
        sync-data: func() -> result<_, error-code>;
        get-flags: func() -> result<descriptor-flags, error-code>;
        get-type: func() -> result<descriptor-type, error-code>;
        set-size: func(size: filesize) -> result<_, error-code>;
        set-times: func(
            data-access-timestamp: new-timestamp,
            data-modification-timestamp: new-timestamp,
        ) -> result<_, error-code>;
        read: func(
            length: filesize,
            offset: filesize,
        ) -> result<tuple<list<u8>, bool>, error-code>;
        write: func(
            buffer: list<u8>,
            offset: filesize,
        ) -> result<filesize, error-code>;
        read-directory: func() -> result<directory-entry-stream, error-code>;
        sync: func() -> result<_, error-code>;
        create-directory-at: func(
            path: string,
        ) -> result<_, error-code>;
        stat: func() -> result<descriptor-stat, error-code>;
        stat-at: func(
            path-flags: path-flags,
            path: string,
        ) -> result<descriptor-stat, error-code>;
        set-times-at: func(
            path-flags: path-flags,
            path: string,
            data-access-timestamp: new-timestamp,
            data-modification-timestamp: new-timestamp,
        ) -> result<_, error-code>;
        link-at: func(
            old-path-flags: path-flags,
            old-path: string,
            new-descriptor: borrow<descriptor>,
            new-path: string,
        ) -> result<_, error-code>;
        open-at: func(
            path-flags: path-flags,
            path: string,
            open-flags: open-flags,
            %flags: descriptor-flags,
        ) -> result<descriptor, error-code>;
        readlink-at: func(
            path: string,
        ) -> result<string, error-code>;
        remove-directory-at: func(
            path: string,
        ) -> result<_, error-code>;
        rename-at: func(
            old-path: string,
            new-descriptor: borrow<descriptor>,
            new-path: string,
        ) -> result<_, error-code>;
        symlink-at: func(
            old-path: string,
            new-path: string,
        ) -> result<_, error-code>;
        unlink-file-at: func(
            path: string,
        ) -> result<_, error-code>;
        is-same-object: func(other: borrow<descriptor>) -> bool;
        metadata-hash: func() -> result<metadata-hash-value, error-code>;
        metadata-hash-at: func(
            path-flags: path-flags,
            path: string,
        ) -> result<metadata-hash-value, error-code>;
    }
    resource directory-entry-stream {
        read-directory-entry: func() -> result<option<directory-entry>, error-code>;
    }
    filesystem-error-code: func(err: borrow<error>) -> option<error-code>;
}
world imports {
    import types;
    import preopens;
}
)wit",
        R"wit(package wasi:sockets@0.2.12;
interface instance-network {
    use network.{network};
    instance-network: func() -> network;
}
interface ip-name-lookup {
    use wasi:io/poll@0.2.12.{pollable};
    use network.{network, error-code, ip-address};
    resolve-addresses: func(network: borrow<network>, name: string) -> result<resolve-address-stream, error-code>;
    resource resolve-address-stream {
        resolve-next-address: func() -> result<option<ip-address>, error-code>;
        subscribe: func() -> pollable;
    }
}
interface network {
    @unstable(feature = network-error-code)
    use wasi:io/error@0.2.12.{error};
    resource network;
    enum error-code {
        unknown,
        access-denied,
        not-supported,
        invalid-argument,
        out-of-memory,
        timeout,
        concurrency-conflict,
        not-in-progress,
        would-block,
        invalid-state,
        new-socket-limit,
        address-not-bindable,
        address-in-use,
        remote-unreachable,
        connection-refused,
        connection-reset,
        connection-aborted,
        datagram-too-large,
        name-unresolvable,
        temporary-resolver-failure,
        permanent-resolver-failure,
    }
    @unstable(feature = network-error-code)
    network-error-code: func(err: borrow<error>) -> option<error-code>;
    enum ip-address-family {
        ipv4,
        ipv6,
    }
    type ipv4-address = tuple<u8, u8, u8, u8>;
    type ipv6-address = tuple<u16, u16, u16, u16, u16, u16, u16, u16>;
    variant ip-address {
        ipv4(ipv4-address),
        ipv6(ipv6-address),
    }
    record ipv4-socket-address {
        port: u16,
        address: ipv4-address,
    }
    record ipv6-socket-address {
        port: u16,
        flow-info: u32,
        address: ipv6-address,
        scope-id: u32,
    }
    variant ip-socket-address {
        ipv4(ipv4-socket-address),
        ipv6(ipv6-socket-address),
    }
}
interface tcp-create-socket {
    use network.{network, error-code, ip-address-family};
    use tcp.{tcp-socket};
    create-tcp-socket: func(address-family: ip-address-family) -> result<tcp-socket, error-code>;
}
interface tcp {
    use wasi:io/streams@0.2.12.{input-stream, output-stream};
    use wasi:io/poll@0.2.12.{pollable};
    use wasi:clocks/monotonic-clock@0.2.12.{duration};
    use network.{network, error-code, ip-socket-address, ip-address-family};
    enum shutdown-type {
        receive,
        send,
        both,
    }
    resource tcp-socket {
        start-bind: func(network: borrow<network>, local-address: ip-socket-address) -> result<_, error-code>;
        finish-bind: func() -> result<_, error-code>;
        start-connect: func(network: borrow<network>, remote-address: ip-socket-address) -> result<_, error-code>;
        finish-connect: func() -> result<tuple<input-stream, output-stream>, error-code>;
        start-listen: func() -> result<_, error-code>;
        finish-listen: func() -> result<_, error-code>;
        accept: func() -> result<tuple<tcp-socket, input-stream, output-stream>, error-code>;
        local-address: func() -> result<ip-socket-address, error-code>;
        remote-address: func() -> result<ip-socket-address, error-code>;
        is-listening: func() -> bool;
        address-family: func() -> ip-address-family;
        set-listen-backlog-size: func(value: u64) -> result<_, error-code>;
        keep-alive-enabled: func() -> result<bool, error-code>;
        set-keep-alive-enabled: func(value: bool) -> result<_, error-code>;
        keep-alive-idle-time: func() -> result<duration, error-code>;
        set-keep-alive-idle-time: func(value: duration) -> result<_, error-code>;
        keep-alive-interval: func() -> result<duration, error-code>;
        set-keep-alive-interval: func(value: duration) -> result<_, error-code>;
        keep-alive-count: func() -> result<u32, error-code>;
        set-keep-alive-count: func(value: u32) -> result<_, error-code>;
        hop-limit: func() -> result<u8, error-code>;
        set-hop-limit: func(value: u8) -> result<_, error-code>;
        receive-buffer-size: func() -> result<u64, error-code>;
        set-receive-buffer-size: func(value: u64) -> result<_, error-code>;
        send-buffer-size: func() -> result<u64, error-code>;
        set-send-buffer-size: func(value: u64) -> result<_, error-code>;
        subscribe: func() -> pollable;
        shutdown: func(shutdown-type: shutdown-type) -> result<_, error-code>;
    }
}
interface udp-create-socket {
    use network.{network, error-code, ip-address-family};
    use udp.{udp-socket};
    create-udp-socket: func(address-family: ip-address-family) -> result<udp-socket, error-code>;
}
interface udp {
    use wasi:io/poll@0.2.12.{pollable};
    use network.{network, error-code, ip-socket-address, ip-address-family};
    record incoming-datagram {
        data: list<u8>,
        remote-address: ip-socket-address,
    }
    record outgoing-datagram {
        data: list<u8>,
        remote-address: option<ip-socket-address>,
    }
    resource udp-socket {
        start-bind: func(network: borrow<network>, local-address: ip-socket-address) -> result<_, error-code>;
        finish-bind: func() -> result<_, error-code>;
        %stream: func(remote-address: option<ip-socket-address>) -> result<tuple<incoming-datagram-stream, outgoing-datagram-stream>, error-code>;
        local-address: func() -> result<ip-socket-address, error-code>;
        remote-address: func() -> result<ip-socket-address, error-code>;
        address-family: func() -> ip-address-family;
        unicast-hop-limit: func() -> result<u8, error-code>;
        set-unicast-hop-limit: func(value: u8) -> result<_, error-code>;
        receive-buffer-size: func() -> result<u64, error-code>;
        set-receive-buffer-size: func(value: u64) -> result<_, error-code>;
        send-buffer-size: func() -> result<u64, error-code>;
        set-send-buffer-size: func(value: u64) -> result<_, error-code>;
        subscribe: func() -> pollable;
    }
    resource incoming-datagram-stream {
        receive: func(max-results: u64) -> result<list<incoming-datagram>, error-code>;
        subscribe: func() -> pollable;
    }
    resource outgoing-datagram-stream {
        check-send: func() -> result<u64, error-code>;
        send: func(datagrams: list<outgoing-datagram>) -> result<u64, error-code>;
        subscribe: func() -> pollable;
    }
}
world imports {
    import instance-network;
    import network;
    import udp;
    import udp-create-socket;
    import tcp;
    import tcp-create-socket;
    import ip-name-lookup;
}
)wit",
        R"wit(package wasi:cli@0.2.12;
world command {
  include imports;
  export run;
}
interface environment {
  get-environment: func() -> list<tuple<string, string>>;
  get-arguments: func() -> list<string>;
  initial-cwd: func() -> option<string>;
}
interface exit {
  exit: func(status: result);
  exit-with-code: func(status-code: u8);
}
world imports {
  include wasi:clocks/imports@0.2.12;
  include wasi:filesystem/imports@0.2.12;
  include wasi:sockets/imports@0.2.12;
  include wasi:random/imports@0.2.12;
  include wasi:io/imports@0.2.12;
  import environment;
  import exit;
  import stdin;
  import stdout;
  import stderr;
  import terminal-input;
  import terminal-output;
  import terminal-stdin;
  import terminal-stdout;
  import terminal-stderr;
}
interface run {
  run: func() -> result;
}
interface stdin {
  use wasi:io/streams@0.2.12.{input-stream};
  get-stdin: func() -> input-stream;
}
interface stdout {
  use wasi:io/streams@0.2.12.{output-stream};
  get-stdout: func() -> output-stream;
}
interface stderr {
  use wasi:io/streams@0.2.12.{output-stream};
  get-stderr: func() -> output-stream;
}
interface terminal-input {
    resource terminal-input;
}
interface terminal-output {
    resource terminal-output;
}
interface terminal-stdin {
    use terminal-input.{terminal-input};
    get-terminal-stdin: func() -> option<terminal-input>;
}
interface terminal-stdout {
    use terminal-output.{terminal-output};
    get-terminal-stdout: func() -> option<terminal-output>;
}
interface terminal-stderr {
    use terminal-output.{terminal-output};
    get-terminal-stderr: func() -> option<terminal-output>;
}
)wit",
    };
    // Each call returns the same vector. Packages stand after the ones they use: io first, then
    // clocks, which needs its pollable, and cli last, whose imports world includes the other five.
    // Inside a package that order does not hold: preopens uses types, and tcp-create-socket uses
    // tcp, both declared further down, so a reader has to resolve names after seeing the whole
    // text. A percent sign, as in %type, %flags or %stream, marks a name that would otherwise read
    // as a WIT keyword and is not part of the name.
    return packages;
}

}  // namespace qm::wasm::wasi

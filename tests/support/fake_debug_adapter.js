#!/usr/bin/env node
// A scripted debug adapter for the rows no real adapter can be had for on this machine. It speaks
// the Debug Adapter Protocol on its standard streams and appends every message it receives, one
// JSON line each, to $FAKE_DAP_LOG (when set); with $FAKE_DAP_CHILD_PID_FILE it first starts a
// `sleep` of its own and writes its pid there. $FAKE_DAP_MODE picks its behaviour:
//   normal         answers like an adapter: "initialized" only after the launch request, the
//                  launch answered only after configurationDone, a breakpoint hit right after
//                  that in the thread $FAKE_DAP_THREAD (default 1), threads, stack, scopes,
//                  variables, evaluate, continue/next/stepIn/stepOut/pause, disconnect
//   silent         reads and never answers
//   exit3          exits with code 3 at once
//   signal         kills itself with SIGKILL at once
//   stderr-long    a 5,000-character line on standard error, then normal
//   reverse        a runInTerminal reverse request after initialize, then normal
//   bad-frame      answers initialize with a frame whose Content-Length is "12abc"
//   string-seq     answers "threads" with a string request_seq
//   slow-first-breakpoints
//                  answers its first setBreakpoints a second late (all verified), later ones
//                  at once (none verified, "later answer")
//   events801      sends 801 output events after initialize, then normal
//   refuse-launch  answers the launch with success false
//   no-initialized never sends "initialized" (the launch is still answered after configurationDone)
'use strict';
const fs = require('fs');

const mode = process.env.FAKE_DAP_MODE || 'normal';
const logPath = process.env.FAKE_DAP_LOG;
const stoppedThread = Number(process.env.FAKE_DAP_THREAD || '1');

// A program of its own (as an adapter starts the debuggee), its pid written where asked.
if (process.env.FAKE_DAP_CHILD_PID_FILE) {
  const child = require('child_process').spawn('/bin/sleep', ['60'], { stdio: 'ignore' });
  fs.writeFileSync(process.env.FAKE_DAP_CHILD_PID_FILE, String(child.pid));
}
if (mode === 'exit3') process.exit(3);
if (mode === 'signal') process.kill(process.pid, 'SIGKILL');

let seq = 1;
function frame(body) {
  const text = JSON.stringify(body);
  return `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`;
}
function send(body) {
  process.stdout.write(frame({ seq: seq++, ...body }));
}
function event(name, body) {
  send({ type: 'event', event: name, ...(body === undefined ? {} : { body }) });
}
function respond(request, body, extra = {}) {
  const requestSeq = mode === 'string-seq' && request.command === 'threads' ? String(request.seq) : request.seq;
  send({ type: 'response', request_seq: requestSeq, command: request.command, success: true, ...extra, ...(body === undefined ? {} : { body }) });
}
function log(message) {
  if (logPath) fs.appendFileSync(logPath, JSON.stringify(message) + '\n');
}

if (mode === 'stderr-long') process.stderr.write('e'.repeat(5000) + '\n');

let pendingLaunch = null;
let breakpointAnswers = 0;
let x = 21;
function handle(request) {
  log(request);
  if (mode === 'silent') return;
  switch (request.command) {
    case 'initialize':
      if (mode === 'bad-frame') {
        process.stdout.write('Content-Length: 12abc\r\n\r\n{}');
        return;
      }
      respond(request, { supportsConfigurationDoneRequest: true });
      if (mode === 'reverse') send({ type: 'request', command: 'runInTerminal', arguments: { kind: 'integrated', args: ['node', 'x.js'] } });
      if (mode === 'events801') for (let i = 0; i < 801; i++) event('output', { category: 'stdout', output: `line ${i}\n` });
      return;
    case 'launch':
      pendingLaunch = request;
      if (mode !== 'no-initialized') event('initialized');
      return;
    case 'setBreakpoints':
      if (mode === 'slow-first-breakpoints') {
        const first = breakpointAnswers++ === 0;
        const body = {
          breakpoints: (request.arguments.breakpoints || []).map((b) => (first ? { verified: true, line: b.line } : { verified: false, message: 'later answer' })),
        };
        if (first) setTimeout(() => respond(request, body), 1000);
        else respond(request, body);
        return;
      }
      respond(request, {
        breakpoints: (request.arguments.breakpoints || []).map((b) => ({ verified: b.line !== 13, line: b.line, ...(b.line === 13 ? { message: 'no code at line 13' } : {}) })),
      });
      return;
    case 'configurationDone':
      respond(request);
      if (pendingLaunch) {
        if (mode === 'refuse-launch') respond(pendingLaunch, undefined, { success: false, message: 'cannot launch that' });
        else respond(pendingLaunch);
        pendingLaunch = null;
        event('stopped', { reason: 'breakpoint', threadId: stoppedThread });
      }
      return;
    case 'threads':
      respond(request, { threads: [{ id: 1, name: 'main' }, { id: 2, name: 'worker' }, { name: 'no id' }, { id: 1.5 }] });
      return;
    case 'stackTrace':
      respond(request, {
        stackFrames: [
          { id: 100 + request.arguments.threadId, name: 'work', source: { path: `${process.env.FAKE_DAP_ROOT || '/nowhere'}/src/app.js` }, line: 3, column: 1 },
          { id: 200, source: { path: '/usr/lib/outside.js' }, line: 9 },
        ],
      });
      return;
    case 'scopes':
      respond(request, { scopes: [{ name: 'Locals', variablesReference: 7, expensive: false }, { name: 'no ref' }] });
      return;
    case 'variables':
      respond(request, { variables: [{ name: 'x', value: String(x), type: 'number', evaluateName: 'x', variablesReference: 0 }, { name: 'odd', value: 5 }] });
      return;
    case 'evaluate':
      if (request.arguments.expression === 'fail') {
        send({ type: 'response', request_seq: request.seq, command: 'evaluate', success: false, message: 'bad', body: { error: { id: 1, format: 'cannot evaluate' } } });
        return;
      }
      respond(request, { result: String(x * 2), type: 'number', variablesReference: 0 });
      return;
    case 'continue':
    case 'next':
    case 'stepIn':
    case 'stepOut':
      // A step's stop comes before its answer, as adapters over an asynchronous debugger may send it.
      if (request.command !== 'continue') event('stopped', { reason: 'step', threadId: request.arguments.threadId });
      respond(request, request.command === 'continue' ? { allThreadsContinued: true } : undefined);
      return;
    case 'pause':
      respond(request);
      event('stopped', { reason: 'pause', threadId: request.arguments.threadId });
      return;
    case 'disconnect':
      respond(request);
      setTimeout(() => process.exit(0), 10);
      return;
    default:
      respond(request);
  }
}

let buffer = Buffer.alloc(0);
process.stdin.on('data', (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  for (;;) {
    const end = buffer.indexOf('\r\n\r\n');
    if (end < 0) return;
    const match = /Content-Length: (\d+)/.exec(buffer.subarray(0, end).toString());
    const length = Number(match[1]);
    if (buffer.length < end + 4 + length) return;
    const body = buffer.subarray(end + 4, end + 4 + length).toString();
    buffer = buffer.subarray(end + 4 + length);
    handle(JSON.parse(body));
  }
});
process.stdin.on('end', () => process.exit(0));

// Runs a program's module in node's own WebAssembly engine, the way the other drivers run it:
//   node run_node.mjs MODULE.wasm REPS N SEED [N SEED ...]
// prints, for each pair, the output bytes in hex and the best time of REPS calls in ns.
import { readFileSync } from 'node:fs';

const [file, repsText, ...pairs] = process.argv.slice(2);
const { instance } = await WebAssembly.instantiate(readFileSync(file), {});
const { run, out, memory } = instance.exports;
const reps = Number(repsText);
for (let i = 0; i + 1 < pairs.length; i += 2) {
  const n = Number(pairs[i]) >>> 0;
  const seed = Number(pairs[i + 1]) >>> 0;
  let best = -1n;
  let len = 0;
  for (let r = 0; r < reps; ++r) {
    const start = process.hrtime.bigint();
    len = run(n, seed) >>> 0;
    const ns = process.hrtime.bigint() - start;
    if (best < 0n || ns < best) best = ns;
  }
  const bytes = new Uint8Array(memory.buffer, out() >>> 0, len);
  console.log(`${Buffer.from(bytes).toString('hex')} ${best}`);
}

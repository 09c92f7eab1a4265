// The peer measurement: the same EPANET 2.3.5 engine under Node (epanet-js), simulation only.
//   node bench/peer_simulation.mjs NETWORK.inp [--check]
// Prints one JSON line: open and simulation seconds, hydraulic steps, warning and error codes;
// with --check also the lowest junction pressure over all steps (slow on big networks).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const engineFolder = path.join(here, '..', 'node_modules', 'epanet-js', 'dist', 'engines', 'v2.3.5');
const { default: EpanetEngine } = await import(path.join(engineFolder, 'index.mjs'));

const input = process.argv[2];
const check = process.argv.includes('--check');
if (!input) {
  console.error('usage: node bench/peer_simulation.mjs NETWORK.inp [--check]');
  process.exit(1);
}

const engine = await EpanetEngine({
  locateFile: (name) => path.join(engineFolder, name),
  wasmBinary: fs.readFileSync(path.join(engineFolder, 'EpanetEngine.wasm')),
});
engine.FS.writeFile('/network.inp', fs.readFileSync(input));

const text = (value) => {
  const bytes = Buffer.from(`${value}\0`);
  const pointer = engine._malloc(bytes.length);
  engine.HEAPU8.set(bytes, pointer);
  return pointer;
};
const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

const handle = engine._malloc(8);
engine._EN_createproject(handle);
const project = engine.HEAP32[handle >> 2];
const codes = [];
const note = (where, code) => {
  if (code !== 0 && codes.length < 20) codes.push(`${where}:${code}`);
  return code;
};

let start = process.hrtime.bigint();
const openCode = note('open', engine._EN_open(project, text('/network.inp'), text('/network.rpt'), text('')));
const openSeconds = seconds(start);
const result = { open_seconds: openSeconds, simulation_seconds: 0, steps: 0, codes };
if (openCode >= 100) {
  console.log(JSON.stringify(result));
  process.exit(0);
}

const count = engine._malloc(8);
const value = engine._malloc(8);
const time = engine._malloc(8);
engine._EN_getcount(project, 0, count);
const nodes = engine.HEAP32[count >> 2];
let lowest = Infinity;
let lowestAt = '';
let simulationSeconds = 0;

start = process.hrtime.bigint();
note('openH', engine._EN_openH(project));
note('initH', engine._EN_initH(project, 0));
for (;;) {
  note('runH', engine._EN_runH(project, time));
  result.steps += 1;
  if (check) {
    simulationSeconds += seconds(start);
    const now = engine.HEAP32[time >> 2];
    for (let node = 1; node <= nodes; node += 1) {
      engine._EN_getnodetype(project, node, count);
      if (engine.HEAP32[count >> 2] !== 0) continue;
      engine._EN_getnodevalue(project, node, 11, value);
      const pressure = engine.HEAPF64[value >> 3];
      if (pressure < lowest) {
        lowest = pressure;
        lowestAt = `node ${node} at ${now} s`;
      }
    }
    start = process.hrtime.bigint();
  }
  note('nextH', engine._EN_nextH(project, time));
  if (engine.HEAP32[time >> 2] <= 0) break;
}
simulationSeconds += seconds(start);
result.simulation_seconds = simulationSeconds;
engine._EN_close(project);
if (check) {
  result.lowest_pressure = lowest;
  result.lowest_pressure_at = lowestAt;
  const report = engine.FS.readFile('/network.rpt', { encoding: 'utf8' });
  result.report_warnings = report.split('\n').filter((line) => line.includes('WARNING')).slice(0, 10);
}
console.log(JSON.stringify(result));

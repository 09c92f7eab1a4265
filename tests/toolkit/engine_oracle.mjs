// Runs the hydraulic simulation of a network on the EPANET 2.3.5 engine that epanet-js
// publishes, under Node.js, and writes the same dump as the toolkit test writes from our
// translated engine: every time step with the link flows and junction demands as the
// classic interface delivers them (float32), written as the bits in hexadecimal.
//
//   node engine_oracle.mjs <network.inp> <dump file>

import { closeSync, openSync, readFileSync, writeSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Workspace } from 'epanet-js/slim';
import { EpanetEngine } from 'epanet-js/engines/v2.3.5';

const [inputPath, dumpPath] = process.argv.slice(2);
if (!inputPath || !dumpPath) {
  process.stderr.write('usage: node engine_oracle.mjs <network.inp> <dump file>\n');
  process.exit(2);
}

const EN_NODECOUNT = 0;
const EN_LINKCOUNT = 2;
const EN_JUNCTION = 0;
const EN_DEMAND = 9;
const EN_FLOW = 8;
const NCOEFFS_OFFSET = 4656;

// Node cannot fetch a file URL: hand the engine its binary directly.
const require = createRequire(import.meta.url);
const engineDir = require.resolve('epanet-js/engines/v2.3.5').replace(/[^/]*$/, '');
const workspace = new Workspace();
await workspace.loadModuleVersion(() =>
  EpanetEngine({ wasmBinary: readFileSync(engineDir + 'EpanetEngine.wasm') }));
const en = workspace.instance;

const bits = new Float32Array(1);
const bitsView = new Uint32Array(bits.buffer);
function floatHex(value) {
  bits[0] = value;
  return bitsView[0].toString(16).padStart(8, '0');
}

en.FS.writeFile('/network.inp', readFileSync(inputPath));
const slot = en._malloc(16);
const out = openSync(dumpPath, 'w');
const emit = (line) => writeSync(out, line + '\n');

en._EN_createproject(slot);
const project = en.getValue(slot, 'i32');
const [input, report, results] = ['/network.inp', '/network.rpt', ''].map((s) => en.allocateUTF8(s));
const openCode = en._EN_open(project, input, report, results);
emit(`open ${openCode}`);
if (openCode <= 100) {
  const count = (object) => {
    en._EN_getcount(project, object, slot);
    return en.getValue(slot, 'i32');
  };
  const links = count(EN_LINKCOUNT);
  const nodes = count(EN_NODECOUNT);
  emit(`links ${links} nodes ${nodes}`);
  const junctions = [];
  for (let i = 1; i <= nodes; ++i) {
    en._EN_getnodetype(project, i, slot);
    if (en.getValue(slot, 'i32') === EN_JUNCTION) junctions.push(i);
  }
  const openH = en._EN_openH(project);
  // EPANET's count of nonzero coefficients after its symbolic factorisation (Ncoeffs, in the
  // project at its offset in this build of the engine).
  emit(`coefficients ${en.getValue(project + NCOEFFS_OFFSET, 'i32')}`);
  emit(`openH ${openH} initH ${en._EN_initH(project, 0)}`);
  for (;;) {
    const runCode = en._EN_runH(project, slot);
    emit(`run ${runCode} ${en.getValue(slot, 'i32')}`);
    if (runCode > 100) break;
    const flows = new Array(links);
    for (let i = 1; i <= links; ++i) {
      en._EN_getlinkvalue(project, i, EN_FLOW, slot);
      flows[i - 1] = floatHex(en.getValue(slot, 'double'));
    }
    emit(`F ${flows.join(' ')}`);
    const demands = junctions.map((i) => {
      en._EN_getnodevalue(project, i, EN_DEMAND, slot);
      return floatHex(en.getValue(slot, 'double'));
    });
    emit(`D ${demands.join(' ')}`);
    const nextCode = en._EN_nextH(project, slot);
    const step = en.getValue(slot, 'i32');
    emit(`next ${nextCode} ${step}`);
    if (nextCode > 100 || step <= 0) break;
  }
}
emit(`close ${en._EN_close(project)}`);
en._EN_deleteproject(project);
closeSync(out);

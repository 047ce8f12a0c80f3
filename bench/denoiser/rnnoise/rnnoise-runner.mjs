// Runs RNNoise (the WebAssembly build from npm) over a file of raw 32-bit
// float mono samples at 48 kHz and writes the result in the same format:
//   node rnnoise-runner.mjs INPUT OUTPUT
// RNNoise takes frames of 480 samples on a 16-bit scale; this build's output
// is 960 samples (20 ms) late, which the quality tool removes.
import fs from 'node:fs';
import createModule from './node_modules/@jitsi/rnnoise-wasm/dist/rnnoise-sync.js';

const [input, output] = process.argv.slice(2);
if (!input || !output) {
    console.error('usage: node rnnoise-runner.mjs INPUT OUTPUT');
    process.exit(2);
}
const bytes = fs.readFileSync(input);
const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
const frame = 480;
const rnnoise = createModule();
const state = rnnoise._rnnoise_create();
const pointer = rnnoise._malloc(frame * 4);
const result = new Float32Array(samples.length);
for (let start = 0; start < samples.length; start += frame) {
    const heap = rnnoise.HEAPF32.subarray(pointer / 4, pointer / 4 + frame);
    for (let i = 0; i < frame; ++i)
        heap[i] = start + i < samples.length ? samples[start + i] * 32768 : 0;
    rnnoise._rnnoise_process_frame(state, pointer, pointer);
    const processed = rnnoise.HEAPF32.subarray(pointer / 4, pointer / 4 + frame);
    for (let i = 0; i < frame && start + i < samples.length; ++i)
        result[start + i] = processed[i] / 32768;
}
rnnoise._free(pointer);
rnnoise._rnnoise_destroy(state);
fs.writeFileSync(output, Buffer.from(result.buffer));

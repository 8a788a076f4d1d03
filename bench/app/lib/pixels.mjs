// The window shots: tuned against WebKit's defaults, pixel by pixel.
import fs from "node:fs";
import zlib from "node:zlib";
import { decodePng } from "../../../tests/e2e/lib/png.mjs";

// A shot as { w, h, px } with px holding 3 bytes (RGB) a pixel.
export function readShot(file) {
  const img = decodePng(fs.readFileSync(file));
  const n = img.width * img.height;
  const px = Buffer.alloc(n * 3);
  for (let i = 0; i < n; i++) for (let k = 0; k < 3; k++) px[i * 3 + k] = img.data[i * img.channels + k];
  return { w: img.width, h: img.height, px };
}

// An RGB image as a PNG file (the report's window images).
export function writePng(file, { w, h, px }) {
  const chunk = (kind, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(kind, "ascii"), data]);
    const crc = Buffer.alloc(4); crc.writeUInt32BE(zlib.crc32(body) >>> 0);
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(h, 4); ihdr[8] = 8; ihdr[9] = 2;
  const raw = Buffer.alloc(h * (w * 3 + 1));
  for (let y = 0; y < h; y++) px.copy(raw, y * (w * 3 + 1) + 1, y * w * 3, (y + 1) * w * 3);
  fs.writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]));
}

// "Nothing visible changed": a pixel passes when no channel differs by more than
// 1 % (2.55 of 255, i.e. by 3 or more); the comparison passes when at most
// SHOT_TOLERANCE.share of the window's pixels fail and none is off by more than
// SHOT_TOLERANCE.maxChannel. Painting without the GPU rounds anti-aliased edges
// (rounded corners, some glyph edges) differently by up to about 30/255; a changed
// glyph, border, colour or a shift by one pixel is off by 100/255 and more.
export const SHOT_TOLERANCE = { channel: 3, share: 0.002, maxChannel: 64 };

const channelDiff = (a, b, i) => {
  let d = 0;
  for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(a.px[i * 3 + k] - b.px[i * 3 + k]));
  return d;
};

export function comparePixels(a, b) {
  if (a.w !== b.w || a.h !== b.h) return { sameSize: false, pass: false, size: `${a.w}x${a.h} vs ${b.w}x${b.h}` };
  let differ = 0, over = 0, max = 0, sum = 0;
  const n = a.w * a.h;
  for (let i = 0; i < n; i++) {
    const d = channelDiff(a, b, i);
    if (d > 0) differ++;
    if (d >= SHOT_TOLERANCE.channel) over++;
    if (d > max) max = d;
    sum += d;
  }
  return { sameSize: true, size: `${a.w}x${a.h}`, pixels: n, differ, over, overShare: over / n, maxChannel: max, meanChannel: sum / n,
    pass: over / n <= SHOT_TOLERANCE.share && max <= SHOT_TOLERANCE.maxChannel };
}

// The defaults' window dimmed to grey, with every pixel over the threshold in red.
export function diffImage(a, b) {
  const px = Buffer.alloc(a.px.length);
  for (let i = 0; i < a.w * a.h; i++) {
    const g = Math.round((b.px[i * 3] + b.px[i * 3 + 1] + b.px[i * 3 + 2]) / 3 * 0.35);
    if (channelDiff(a, b, i) >= SHOT_TOLERANCE.channel) { px[i * 3] = 255; px[i * 3 + 1] = 32; px[i * 3 + 2] = 32; }
    else px[i * 3] = px[i * 3 + 1] = px[i * 3 + 2] = g;
  }
  return { w: a.w, h: a.h, px };
}

// Every tuned shot against every defaults shot (the worst pair counts), and each side
// against its own second run.
export function compareShots(shots) {
  const a = readShot(shots.app[0]), d = readShot(shots.defaults[0]);
  const pixels = { tolerance: SHOT_TOLERANCE, tunedVsDefaults: comparePixels(a, d), images: { a, d } };
  if (shots.app.length > 1) pixels.appVsApp = comparePixels(a, readShot(shots.app[1]));
  if (shots.defaults.length > 1) pixels.defaultsVsDefaults = comparePixels(d, readShot(shots.defaults[1]));
  pixels.all = [];
  for (const fa of shots.app) for (const fd of shots.defaults) pixels.all.push(comparePixels(readShot(fa), readShot(fd)));
  pixels.pass = pixels.all.every((c) => c.pass);
  return pixels;
}

export function describePixels(c) {
  if (!c.sameSize) return `different sizes (${c.size})`;
  return `${c.size}, ${c.differ} pixels differ at all, ${c.over} (${(c.overShare * 100).toFixed(3)} %) by 1 % or more, largest channel difference ${c.maxChannel}/255`;
}

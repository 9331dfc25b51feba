// The web numbers for scripts/bench, in one run of headless Chromium: the uncapped
// frame rate of tvscene (the loop yields without waiting for the display) against a
// bare page that only converts and puts a 320 x 240 frame in the same kind of loop,
// the size of each program's wasm, and the time from navigation to the first frame.
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launch, serve } from "./browser.mjs";

const folder = resolve("build/web/bin");
const seconds = 3;
const server = await serve(folder);
const browser = await launch();

// Frames per second over the measuring time, after a second's warm-up.
async function rate(page) {
  await page.waitForTimeout(1000);
  const a = await page.evaluate(() => [window.fx.frames, performance.now()]);
  await page.waitForTimeout(seconds * 1000);
  const b = await page.evaluate(() => [window.fx.frames, performance.now()]);
  return ((b[0] - a[0]) * 1000) / (b[1] - a[1]);
}

const bare = `<!doctype html><canvas id="c" width="320" height="240"></canvas><script>
  const context = document.getElementById("c").getContext("2d");
  const image = context.createImageData(320, 240), out = new Uint32Array(image.data.buffer);
  const frame = new Uint32Array(320 * 240);
  const channel = new MessageChannel();
  window.fx = { frames: 0 };
  channel.port1.onmessage = () => {
    for (let i = 0; i < frame.length; i++) frame[i] = 0xb29933 + fx.frames + i;
    for (let i = 0; i < frame.length; i++) {
      const p = frame[i];
      out[i] = 0xff000000 | ((p & 0xff) << 16) | (p & 0xff00) | ((p >>> 16) & 0xff);
    }
    context.putImageData(image, 0, 0);
    fx.frames++;
    channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
</script>`;

const page = await browser.newPage();
await page.goto(`${server.url}/tvscene.html?uncapped`);
const ours = await rate(page);
await page.goto(`${server.url}/tvscene.html`);
await page.waitForFunction(() => window.fx.frames > 0);
const firstFrame = await page.evaluate(() => window.fx.firstFrameMs);
const bareFolder = mkdtempSync(join(tmpdir(), "fxweb-bare-"));
writeFileSync(join(bareFolder, "bare.html"), bare);
const bareServer = await serve(bareFolder);
await page.goto(`${bareServer.url}/bare.html`);
const baseline = await rate(page);
await browser.close();
server.close();
bareServer.close();
rmSync(bareFolder, { recursive: true });

console.log(`tvscene, uncapped: ${ours.toFixed(0)} frames/s; bare convert-and-put loop: ${baseline.toFixed(0)} frames/s`);
const ratio = ours / baseline;
console.log(`  ratio ${ratio.toFixed(3)} (goal >= 0.90): ${ratio >= 0.9 ? "met" : `MISSED by ${((1 - ratio / 0.9) * 100).toFixed(1)}%`}`);
console.log(`tvscene: first frame ${firstFrame.toFixed(0)} ms after navigation`);
for (const file of readdirSync(folder).filter((f) => f.endsWith(".wasm")).sort())
  console.log(`${file}: ${(statSync(join(folder, file)).size / 1024).toFixed(1)} KB`);

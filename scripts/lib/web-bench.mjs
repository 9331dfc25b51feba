// The web numbers for scripts/bench, in one run of headless Chromium: the uncapped
// frame rate of tvscene (the loop yields without waiting for the display) against a
// page that only puts ready 320 x 240 images in the same kind of loop,
// the size of each program's wasm, and the time from navigation to the first frame.
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launch, serve } from "./browser.mjs";

const folder = resolve("build/web/bin");
const server = await serve(folder);
const browser = await launch();

// Frames per second over a second, after half a second's warm-up.
async function rate(page, url) {
  await page.goto(url);
  await page.waitForTimeout(500);
  const a = await page.evaluate(() => [window.fx.frames, performance.now()]);
  await page.waitForTimeout(1000);
  const b = await page.evaluate(() => [window.fx.frames, performance.now()]);
  return ((b[0] - a[0]) * 1000) / (b[1] - a[1]);
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

// The least a page of this kind can do: put one of two ready 320 x 240 images each turn
// of the same loop (a message through a MessageChannel, as the uncapped page yields).
// The second kind puts them on an opaque canvas, as ours does.
const bare = (options) => `<!doctype html><canvas id="c" width="320" height="240"></canvas><script>
  const context = document.getElementById("c").getContext("2d"${options});
  const images = [0, 1].map((n) => {
    const image = context.createImageData(320, 240);
    new Uint32Array(image.data.buffer).fill(n ? 0xff3399b2 : 0xff000000);
    return image;
  });
  const channel = new MessageChannel();
  window.fx = { frames: 0 };
  channel.port1.onmessage = () => {
    context.putImageData(images[fx.frames & 1], 0, 0);
    fx.frames++;
    channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
</script>`;

const page = await browser.newPage();
const bareFolder = mkdtempSync(join(tmpdir(), "fxweb-bare-"));
writeFileSync(join(bareFolder, "bare.html"), bare(""));
writeFileSync(join(bareFolder, "opaque.html"), bare(", { alpha: false }"));
const bareServer = await serve(bareFolder);

// The machine's speed drifts over seconds, so the pages take turns, and each round's
// ratio compares rates measured a second apart; the median of seven rounds is reported.
const rounds = { ours: [], bare: [], opaque: [], ratio: [], opaqueRatio: [] };
for (let round = 0; round < 7; round++) {
  const ours = await rate(page, `${server.url}/tvscene.html?uncapped`);
  const baseline = await rate(page, `${bareServer.url}/bare.html`);
  const opaque = await rate(page, `${bareServer.url}/opaque.html`);
  rounds.ours.push(ours);
  rounds.bare.push(baseline);
  rounds.opaque.push(opaque);
  rounds.ratio.push(ours / baseline);
  rounds.opaqueRatio.push(ours / opaque);
}
// The first frame once the browser has compiled the page's WebAssembly before, as on a
// second visit.
await page.goto(`${server.url}/tvscene.html`);
await page.waitForFunction(() => window.fx.frames > 0);
const firstFrame = await page.evaluate(() => window.fx.firstFrameMs);
await browser.close();
server.close();
bareServer.close();
rmSync(bareFolder, { recursive: true });

const ratio = median(rounds.ratio);
console.log(`tvscene, uncapped: ${median(rounds.ours).toFixed(0)} frames/s; a page that only puts ready images: ` +
            `${median(rounds.bare).toFixed(0)} frames/s (medians of 7 turns each)`);
console.log(`  ratio ${ratio.toFixed(3)} (goal >= 0.50): ${ratio >= 0.5 ? "met" : `MISSED by ${((1 - ratio / 0.5) * 100).toFixed(1)}%`}; ` +
            `each turn: ${rounds.ratio.map((r) => r.toFixed(2)).join(" ")}`);
console.log(`  against a put-only page on an opaque canvas, as ours (${median(rounds.opaque).toFixed(0)} frames/s): ` +
            `ratio ${median(rounds.opaqueRatio).toFixed(3)}`);
console.log(`tvscene: first frame ${firstFrame.toFixed(0)} ms after navigation`);
for (const file of readdirSync(folder).filter((f) => f.endsWith(".wasm")).sort())
  console.log(`${file}: ${(statSync(join(folder, file)).size / 1024).toFixed(1)} KB`);

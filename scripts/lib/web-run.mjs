// fxhost run --web: web-run.mjs BIN PROGRAM PORT [--headless SHOTS] serves the folder BIN
// of built pages on 127.0.0.1 at PORT (0: a free one) and prints the address of PROGRAM's.
// With --headless (no display) it opens the page in headless Chromium instead: Space, a
// screenshot into the folder SHOTS, Escape, and the screenshot's path and the exit code.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { launch, serve } from "./browser.mjs";

const [bin, program, port, mode, shots] = process.argv.slice(2);
const server = await serve(resolve(bin), mode === "--headless" ? 0 : Number(port)).catch((e) => {
  console.error(e.code === "EADDRINUSE" ? `fxhost: port ${port} is in use; --port N chooses another (0: a free one)`
                                        : `fxhost: cannot serve on port ${port}: ${e.message}`);
  process.exit(2);
});
const address = `${server.url}/${program}.html`;
console.log(`serving ${bin}: open ${address}`);

if (mode === "--headless") {
  const browser = await launch();
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  await page.goto(address);
  // The screenshot shows the picture with its read-out: a few frames after Space.
  const frames = () => page.evaluate(() => window.fx.frames);
  await page.waitForFunction(() => window.fx.frames > 0 || window.fx.exitCode !== null, null, { timeout: 30000 });
  await page.keyboard.press("Space");
  await page.waitForFunction((n) => window.fx.frames >= n || window.fx.exitCode !== null, (await frames()) + 3,
                             { timeout: 30000 }).catch(() => {});
  mkdirSync(shots, { recursive: true });
  const shot = resolve(join(shots, `${program}-web.png`));
  await page.screenshot({ path: shot });
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.fx.exitCode !== null, null, { timeout: 30000 }).catch(() => {});
  console.log(`screenshot: ${shot}`);
  console.log(`exit code: ${await page.evaluate(() => window.fx.exitCode)}`);
  await browser.close();
  server.close();
} else {
  console.log("Ctrl+C stops the server.");
}

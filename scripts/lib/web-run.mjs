// fxhost run --web: web-run.mjs BIN PROGRAM [--headless SHOTS] serves the folder BIN of
// built pages on 127.0.0.1 and prints the address of PROGRAM's. With --headless (no
// display) it opens the page in headless Chromium instead: Space, a screenshot into the
// folder SHOTS, Escape, and the screenshot's path and the exit code.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { launch, serve } from "./browser.mjs";

const [bin, program, mode, shots] = process.argv.slice(2);
const server = await serve(resolve(bin), mode === "--headless" ? 0 : Number(process.env.FX_WEB_PORT || 8080));
const address = `${server.url}/${program}.html`;
console.log(`serving ${bin}: open ${address}`);

if (mode === "--headless") {
  const browser = await launch();
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  await page.goto(address);
  await page.waitForFunction(() => window.fx.frames > 0 || window.fx.exitCode !== null, null, { timeout: 10000 });
  await page.waitForTimeout(2000);
  await page.keyboard.press("Space");
  await page.waitForTimeout(1500);
  mkdirSync(shots, { recursive: true });
  const shot = resolve(join(shots, `${program}-web.png`));
  await page.screenshot({ path: shot });
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.fx.exitCode !== null, null, { timeout: 5000 }).catch(() => {});
  console.log(`screenshot: ${shot}`);
  console.log(`exit code: ${await page.evaluate(() => window.fx.exitCode)}`);
  await browser.close();
  server.close();
} else {
  console.log("Ctrl+C stops the server.");
}

// The programs as web pages, in a real headless Chromium: pictures, keys, focus,
// message boxes and exit codes, exact against the native build where they can be.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// Not installed is not failed: CTest reports the skip (77) with the reason.
const top = join(dirname(fileURLToPath(import.meta.url)), "../..");
for (const [path, why] of [
  [join(top, "node_modules/playwright-core"), "playwright-core is not installed (scripts/setup installs it)"],
  [process.env.FX_CHROMIUM || "/usr/bin/chromium", "Chromium is not installed (scripts/setup installs it)"],
]) {
  if (!existsSync(path)) {
    console.log(`browser tests skipped: ${why}`);
    process.exit(77);
  }
}
const { launch, serve } = await import("../../scripts/lib/browser.mjs");

const pages = process.env.FX_WEB_BIN;
const native = process.env.FX_NATIVE_BIN;
let server, browser;

before(async () => {
  server = await serve(pages);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// A page of its own, with everything that went wrong in it collected; `before` runs in the
// page before its own script; `url` opens the program from elsewhere than the server.
async function open(program, { deviceScaleFactor = 1, before, url } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor });
  if (before) await context.addInitScript(before);
  // RGBA bytes as 0xRRGGBB numbers, for the canvas and for the pictures it is compared with.
  await context.addInitScript(() => {
    window.rgbOf = (d) => {
      const out = [];
      for (let i = 0; i < d.length; i += 4) out.push((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
      return out;
    };
    // A PNG (base64) as { width, height, pixels }, decoded here.
    window.pngOf = async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const c = new OffscreenCanvas(image.width, image.height);
      const g = c.getContext("2d");
      g.drawImage(image, 0, 0);
      return { width: image.width, height: image.height,
               pixels: window.rgbOf(g.getImageData(0, 0, image.width, image.height).data) };
    };
  });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(`uncaught: ${e.message}`));
  page.on("console", (m) => m.type() === "error" && problems.push(`console: ${m.text()}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  page.on("response", (r) => r.status() >= 400 && problems.push(`${r.status()}: ${r.url()}`));
  await page.goto(url || `${server.url}/${program}.html`);
  return { page, problems, close: () => context.close() };
}

// The canvas as 0xRRGGBB numbers, row by row.
function pixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById("screen");
    return window.rgbOf(c.getContext("2d").getImageData(0, 0, c.width, c.height).data);
  });
}
// A PNG's pixels as 0xRRGGBB numbers, decoded by the page.
function pngPixels(page, data) {
  return page.evaluate((data) => window.pngOf(data), data);
}
const at = (p, x, y) => p[y * 320 + x];
const hex = (v) => v.toString(16).padStart(6, "0");
const whiteIn = (p, w, h) => {
  let n = 0;
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) n += at(p, x, y) === 0xffffff;
  return n;
};
// Every wait is for what it checks, at most this long: the suite passes on a busy machine.
const bound = 30000;
const frames = (page) => page.evaluate(() => window.fx.frames);
const nextFrames = async (page, count = 3) => {
  const start = await frames(page);
  await page.waitForFunction((n) => window.fx.frames >= n, start + count, { timeout: bound });
};

test("tvscene: first frame, its picture, the read-out and Escape", async () => {
  const { page, problems, close } = await open("tvscene");
  await page.waitForFunction(() => window.fx.frames > 0, null, { timeout: bound });

  const a = await pixels(page);
  for (const [x, y, colour] of [[60, 60, 0xb29933], [300, 75, 0x000000], [12, 142, 0x000000], [205, 180, 0x000000]])
    assert.equal(hex(at(a, x, y)), hex(colour), `pixel ${x},${y}`);
  // The snow scrolls 50 rows a second: two frames close together may show the same rows, so
  // the check waits for a frame whose time has moved on by a row.
  let b, snowChanged = 0;
  for (const deadline = Date.now() + bound; snowChanged <= 1000 && Date.now() < deadline;) {
    await nextFrames(page, 1);
    b = await pixels(page);
    snowChanged = 0;
    for (let y = 145; y <= 223; y++) for (let x = 15; x < 205; x++) snowChanged += at(a, x, y) !== at(b, x, y);
  }
  assert.ok(snowChanged > 1000, `snow pixels changed as the time went on: ${snowChanged}`);
  assert.equal(whiteIn(b, 120, 12), 0, "no read-out before Space");

  // The program's keys are the page's only: the browser neither scrolls nor moves for them.
  await page.evaluate(() => {
    window.prevented = {};
    addEventListener("keydown", (e) => { window.prevented[e.code] = e.defaultPrevented; });
  });
  for (const key of ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"]) await page.keyboard.press(key);
  await page.keyboard.press("Space");
  await nextFrames(page);
  assert.deepEqual(await page.evaluate(() => window.prevented),
                   { ArrowLeft: true, ArrowRight: true, ArrowUp: true, ArrowDown: true, Space: true });
  assert.ok(whiteIn(await pixels(page), 120, 12) > 20, "white read-out after Space");
  await page.keyboard.press("Space");
  await nextFrames(page);
  assert.equal(whiteIn(await pixels(page), 120, 12), 0, "read-out hidden after a second Space");

  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.fx.exitCode !== null, null, { timeout: bound });
  assert.equal(await page.evaluate(() => window.fx.exitCode), 0);
  const last = await frames(page);
  await page.waitForTimeout(300);
  assert.equal(await frames(page), last, "no frame after the end");
  assert.equal(hex(at(await pixels(page), 60, 60)), "b29933", "the last frame stays");
  assert.equal(await page.locator("#end").textContent(), "the end — click to play again");
  assert.ok(await page.locator("#end").isVisible(), "the end's poster");
  await page.locator("#end").click();
  await page.waitForFunction(() => window.fx && window.fx.frames > 0 && window.fx.exitCode === null, null,
                             { timeout: bound });
  assert.deepEqual(problems, []);
  await close();
});

test("fxskeleton: the canvas is the native capture's picture, byte for byte", async () => {
  if (!native || !existsSync(join(native, "fxskeleton-capture"))) {
    console.log("skipped: the native capture tool is missing (build the release preset)");
    await browser.close();
    process.exit(77);
  }
  const folder = mkdtempSync(join(tmpdir(), "fxweb-"));
  const png = join(folder, "fxskeleton.png");
  execFileSync(join(native, "fxskeleton-capture"), [png]);
  const { page, problems, close } = await open("fxskeleton");
  await page.waitForFunction(() => window.fx.frames > 1);
  const shown = await pixels(page);
  const expected = (await pngPixels(page, readFileSync(png).toString("base64"))).pixels;
  rmSync(folder, { recursive: true });
  assert.equal(shown.length, 320 * 240);
  assert.ok(shown.every((v, i) => v === expected[i]), "every pixel as the native capture");
  assert.deepEqual(problems, []);
  await close();
});

test("fxbadmode: the two boxes in order, each dismissed before the next, exit 0, no frame", async () => {
  const { page, problems, close } = await open("fxbadmode");
  const expected = [
    { caption: "Error", text: "Video mode not found\n" },
    { caption: "ERROR", text: "DDRAW_Init" },
  ];
  for (const [i, box] of expected.entries()) {
    await page.locator("#box").waitFor({ state: "visible", timeout: 5000 });
    assert.equal(await page.locator("#box-caption").textContent(), box.caption);
    assert.equal(await page.locator("#box-text").textContent(), box.text);
    assert.equal(await page.evaluate(() => window.fx.boxes.length), i + 1, "the next box waits");
    await page.click("#box-ok");
  }
  await page.waitForFunction(() => window.fx.exitCode !== null, null, { timeout: bound });
  assert.equal(await page.evaluate(() => window.fx.exitCode), 0);
  assert.deepEqual(await page.evaluate(() => window.fx.boxes), expected);
  assert.equal(await frames(page), 0);
  assert.ok(!(await page.locator("#end").isVisible()), "no poster for a program that showed nothing");
  assert.deepEqual(problems, []);
  await close();
});

test("focus: a page without the focus, or hidden, shows no frames; back, the time has jumped", async () => {
  const { page, problems, close } = await open("tvscene");
  const cdp = await page.context().newCDPSession(page);
  await page.waitForFunction(() => window.fx.frames > 5);
  // Another page takes the front, as another window would: with Chromium's focus
  // emulation off the page reads that it has lost the focus. Headless Chromium never
  // hides a page, so being hidden is told to the page as the browser would tell it.
  await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  const other = await page.context().newPage();
  const ways = {
    "another page in front": [() => other.bringToFront(), () => page.bringToFront()],
    hidden: [
      () => page.evaluate(() => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
        document.dispatchEvent(new Event("visibilitychange"));
      }),
      () => page.evaluate(() => {
        delete document.hidden;
        document.dispatchEvent(new Event("visibilitychange"));
      }),
    ],
  };
  for (const [name, [away, back]] of Object.entries(ways)) {
    await away();
    await page.waitForFunction(() => window.fx.isActive() === 0, null, { timeout: bound });
    const stopped = await frames(page);
    const before = await page.evaluate(() => window.fx.lastPresentMs);
    await page.waitForTimeout(1000);
    assert.equal(await frames(page), stopped, `${name}: no frames while inactive`);
    await back();
    await nextFrames(page);
    const after = await page.evaluate(() => window.fx.lastPresentMs);
    assert.ok(after - before >= 1000, `${name}: the clock moved on by the pause: ${after - before} ms`);
  }
  assert.deepEqual(problems, []);
  await close();
});

// Every picture pixel a square of whole device pixels at any ratio of device to CSS pixels
// (screens at 125 % or 150 %, zoom): fxskeleton's diagonal read back from screenshots.
test("scale: each picture pixel is a uniform block of device pixels at every ratio", async () => {
  for (const ratio of [1, 1.25, 1.5, 2, 2.5]) {
    const { page, problems, close } = await open("fxskeleton", { deviceScaleFactor: ratio });
    await page.waitForFunction(() => window.fx.frames > 1);
    await page.evaluate(() => (document.getElementById("status").style.display = "none"));  // the hint over it
    const shot = (await page.screenshot()).toString("base64");
    const width = Math.floor(1280 * ratio), height = Math.floor(720 * ratio);
    const k = Math.max(1, Math.min(Math.floor(width / 320), Math.floor(height / 240)));
    const x0 = Math.floor((width - 320 * k) / 2), y0 = Math.floor((height - 240 * k) / 2);
    // Compared in the page: a screenshot at 2.5 is millions of pixels, too many to send back.
    const { wrong, first } = await page.evaluate(async ({ shot, x0, y0, k }) => {
      const image = await window.pngOf(shot);
      const pixels = image.pixels;
      let wrong = 0, first = "";
      for (let y = Math.max(0, y0 - 1); y < Math.min(image.height, y0 + 240 * k + 1); y++)
        for (let x = Math.max(0, x0 - 1); x < Math.min(image.width, x0 + 320 * k + 1); x++) {
          const px = Math.floor((x - x0) / k), py = Math.floor((y - y0) / k);
          const inside = x >= x0 && y >= y0 && px < 320 && py < 240;
          const p = pixels[y * image.width + x];
          if (p !== (inside && px === py ? 0xffffff : 0) && wrong++ < 4) first += ` ${x},${y}: ${p.toString(16)}`;
        }
      return { wrong, first };
    }, { shot, x0, y0, k });
    assert.equal(wrong, 0, `ratio ${ratio}: scale ${k} at ${x0},${y0}: device pixels wrong:${first}`);
    assert.deepEqual(problems, []);
    await close();
  }
});

// fxhost run --web --port N on a port another program has: one line, exit 2.
test("port: a busy port is said in one line", async () => {
  const busy = new URL(server.url).port;
  let status = 0, said = "";
  try {
    execFileSync(process.execPath, [join(top, "scripts/lib/web-run.mjs"), pages, "tvscene", busy],
                 { stdio: "pipe", timeout: 20000 });
  } catch (e) {
    status = e.status;
    said = e.stderr.toString();
  }
  assert.equal(status, 2);
  assert.equal(said, `fxhost: port ${busy} is in use; --port N chooses another (0: a free one)\n`);
});

// Any page the user opens can send the page server a request: whatever it is, the server
// answers it and stays up, and serves nothing outside its folder.
test("server: malformed requests are answered and the server stays up", async () => {
  assert.equal(server.address, "127.0.0.1", "it listens on the loopback address only");
  const { connect } = await import("node:net");
  const { port } = new URL(server.url);
  const status = (request) => new Promise((resolve, reject) => {
    const socket = connect(Number(port), "127.0.0.1", () => socket.write(request));
    let answer = "";
    socket.on("data", (d) => { answer += d; });
    socket.on("end", () => resolve(Number(answer.split(" ")[1]) || answer));
    socket.on("error", reject);
  });
  const get = (path) => `GET ${path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`;
  const cases = [
    [get("/%zz"), 400], [get("/%E0%A4%A"), 400], [get("/tvscene.html%"), 400], [get("/%"), 400],
    [get("/../../etc/passwd"), 404], [get("/%2e%2e/%2e%2e/etc/passwd"), 404], [get("/..%2f..%2fetc/passwd"), 404],
    [get("/tvscene.html%00.png"), 403], [get("/nothing-here.html"), 404],
    [`POST /tvscene.html HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`, 405],
    [`DELETE /tvscene.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`, 405],
    ["NONSENSE\r\n\r\n", 400], [`GET ${"/a".repeat(40000)} HTTP/1.1\r\nHost: x\r\n\r\n`, 431],
  ];
  for (const [request, want] of cases) {
    assert.equal(await status(request), want, JSON.stringify(request.slice(0, 40)));
    assert.equal(await status(get("/tvscene.html")), 200, `still up after ${JSON.stringify(request.slice(0, 40))}`);
  }
});

// Opened behind another page (a background tab, a gallery's frame): the first frame, still,
// with a mark, never a black box; the focus starts it.
test("unfocused: the first frame shows, marked, until the page has the focus", async () => {
  // Headless Chromium gives every page the focus; the page is told it has none, as a
  // background tab or a frame in another page is, before its own script runs.
  const { page, problems, close } = await open("tvscene", { before: () => { document.hasFocus = () => false; } });
  await page.waitForFunction(() => window.fx.frames > 0, null, { timeout: bound });
  await page.waitForTimeout(500);
  assert.equal(await frames(page), 1, "one frame, then still");
  assert.equal(hex(at(await pixels(page), 60, 60)), "b29933", "the program's picture, not black");
  assert.ok(await page.locator("#start").isVisible(), "the click-to-start mark");
  await page.evaluate(() => {
    document.hasFocus = () => true;
    window.dispatchEvent(new Event("focus"));
  });
  await nextFrames(page);
  assert.ok(!(await page.locator("#start").isVisible()), "the mark goes with the focus");
  assert.deepEqual(problems, []);
  await close();
});

// The music's position as the page tells it to the program, against the audio context's
// output: samples heard over the rate, from where the first block was put.
const soundNow = (page) => page.evaluate(() => {
  const s = window.fx.sound;
  return { heard: s.heard / s.rate, given: s.given / s.rate, out: s.audio.getOutputTimestamp().contextTime - s.start,
           state: s.audio.state, frames: window.fx.frames };
});

// Headless Chromium lets every page play sound, whatever its autoplay policy says; the page
// here gets what a browser's default gives: an audio context held until the user does
// something (a trusted event: navigator.userActivation).
function holdSoundUntilAGesture() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      this.held = true;
      super.suspend();
    }
    get state() { return this.held ? "suspended" : super.state; }
    resume() {
      if (this.held && !navigator.userActivation.isActive) return Promise.reject(new Error("not allowed to start"));
      this.held = false;
      return super.resume();
    }
  };
}

test("music: the page waits for the click that lets it play; then its time is the audio's", async () => {
  const { page, problems, close } = await open("fxpulse", { before: holdSoundUntilAGesture });
  await page.waitForFunction(() => window.fx.waitsForClick && window.fx.frames > 0, null, { timeout: bound });
  assert.ok(await page.locator("#start").isVisible(), "the click-to-start mark");
  // Under it the program's first frame (fxpulse at time 0: its colours lit by the music's
  // start), not a black box; and no other: the program waits for the click.
  const shown = await page.evaluate(() => {
    const canvas = document.querySelector("canvas");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return { size: `${canvas.width}x${canvas.height}`, black: data.every((v, i) => i % 4 === 3 || v === 0) };
  });
  assert.deepEqual(shown, { size: "320x240", black: false }, "the first frame, drawn");
  await page.waitForTimeout(300);
  assert.equal(await frames(page), 1, "one frame before the music can start");

  await page.mouse.click(640, 360);
  await page.waitForFunction(() => window.fx.frames > 30 && window.fx.sound.heard > 0, null, { timeout: bound });
  assert.ok(!(await page.locator("#start").isVisible()), "the mark goes with the click");
  let last = 0;
  for (let i = 0; i < 5; i++) {
    const now = await soundNow(page);
    assert.equal(now.state, "running");
    assert.ok(now.heard >= last, `the position never goes back (${now.heard} after ${last})`);
    // What the page tells is the output's position when it was last asked (once a frame).
    assert.ok(Math.abs(now.heard - now.out) < 0.1, `position ${now.heard} s, output at ${now.out} s`);
    assert.ok(now.given - now.heard < 1, `the program keeps the music fed (${now.given - now.heard} s ahead)`);
    last = now.heard;
    await nextFrames(page, 10);
  }
  assert.ok(last > 0.1, `the music moved (${last} s)`);
  // The clock stood still while the page waited: the time goes on from the first frame's.
  assert.ok(await page.evaluate(() => window.fx.heldMs) >= 300, "the wait was taken off the clock");
  assert.deepEqual(problems, []);
  await close();
});

// A hidden tab gets no animation frames: the frame loop waits, and the music must not.
test("music: frames held for 2 s (a hidden tab) leave no gap in the sound", async () => {
  const { page, problems, close } = await open("fxpulse");
  await page.waitForFunction(() => window.fx.frames > 30 && window.fx.sound.heard > 0, null, { timeout: bound });
  const before = await page.evaluate(() => new Promise((resolve) => {
    const fx = window.fx, real = fx.nextFrame;
    fx.nextFrame = (then) => {
      fx.nextFrame = real;
      const held = { frames: fx.frames, out: fx.sound.audio.currentTime };
      setTimeout(() => {
        fx.held = { seconds: fx.sound.audio.currentTime - held.out, frames: fx.frames - held.frames,
                    ahead: fx.sound.end - fx.sound.audio.currentTime };
        real(then);
      }, 2000);
      resolve(held);
    };
  }));
  await page.waitForFunction(() => window.fx.held !== undefined, null, { timeout: bound });
  const held = await page.evaluate(() => window.fx.held);
  assert.equal(held.frames, 0, "no frame while held");
  assert.ok(held.seconds > 1.9, `the audio ran ${held.seconds} s while the frames were held`);
  assert.ok(held.ahead > 0.1, `the sound was still given ${held.ahead} s ahead at the end of it`);
  await page.waitForFunction((n) => window.fx.frames > n + 10, before.frames, { timeout: bound });
  assert.equal(await page.evaluate(() => window.fx.sound.gaps), 0, "the sound never ran dry");
  const now = await soundNow(page);
  assert.ok(Math.abs(now.heard - now.out) < 0.1, `after it, position ${now.heard} s, output at ${now.out} s`);
  assert.deepEqual(problems, []);
  await close();
});

test("silent: a browser without Web Audio runs the program on its clock, and says so", async () => {
  const { page, close } = await open("fxpulse", { before: () => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
    window.said = [];
    const warn = console.warn;
    console.warn = (...text) => { window.said.push(text.join(" ")); warn(...text); };
  } });
  await page.waitForFunction(() => window.fx.frames > 10, null, { timeout: bound });
  assert.equal(await page.evaluate(() => window.fx.sound), null, "no sound");
  assert.ok(!(await page.locator("#start").isVisible()), "no click asked for");
  await page.waitForFunction(() => window.fx.frames > 20, null, { timeout: bound });
  const said = await page.evaluate(() => window.said);
  await close();
  assert.ok(said.some((t) => /no sound device: the music stays silent/.test(t)), `said: ${said.join(" | ")}`);
});

// A page without its WebAssembly (opened from a folder it was copied out of, a file left
// behind) says why on the page.
test("broken: a page whose WebAssembly is missing says why", async () => {
  const folder = mkdtempSync(join(tmpdir(), "fxweb-broken-"));
  for (const file of ["tvscene.html", "tvscene.js"])
    writeFileSync(join(folder, file), readFileSync(join(pages, file)));
  const broken = await serve(folder);
  const page = await browser.newPage();
  await page.goto(`${broken.url}/tvscene.html`);
  await page.waitForFunction(() => window.fx.failed, null, { timeout: bound });
  const said = await page.locator("#status").textContent();
  assert.match(said, /^tvscene cannot start: its WebAssembly did not load/);
  await page.waitForTimeout(4500);
  assert.equal(await page.locator("#status").textContent(), said, "it stays said");
  await page.close();
  broken.close();
  rmSync(folder, { recursive: true });
});

// The one-file page (share/NAME.html) opened from disk, as a download or an attachment is.
test("single: the one-file page plays from disk", async () => {
  const share = join(pages, "../share");
  for (const program of ["fxskeleton", "tvscene"]) {
    const { page, problems, close } = await open(program, { url: `file://${join(share, program + ".html")}` });
    await page.waitForFunction(() => window.fx.frames > 1, null, { timeout: bound });
    const p = await pixels(page);
    if (program === "fxskeleton") {
      let wrong = 0;
      for (let y = 0; y < 240; y++) for (let x = 0; x < 320; x++) wrong += at(p, x, y) !== (x === y ? 0xffffff : 0);
      assert.equal(wrong, 0, "the diagonal, every pixel");
    } else {
      for (const [x, y, colour] of [[60, 60, 0xb29933], [300, 75, 0x000000], [12, 142, 0x000000], [205, 180, 0x000000]])
        assert.equal(hex(at(p, x, y)), hex(colour), `pixel ${x},${y}`);
    }
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.fx.exitCode !== null, null, { timeout: bound });
    assert.equal(await page.evaluate(() => window.fx.exitCode), 0);
    assert.deepEqual(problems, [], program);
    await close();
  }
});

// fxhost share --all: every program's page and picture, and a gallery that plays each
// in place, from disk.
test("gallery: fxhost share --all makes a gallery that plays from disk", async () => {
  execFileSync(join(top, "scripts/fxhost"), ["share", "--all"], { cwd: top, stdio: "pipe", timeout: 240000 });
  const share = join(top, "build/share");
  const index = readFileSync(join(share, "index.html"), "utf8");
  for (const program of ["tvscene", "fxskeleton"]) {
    assert.ok(existsSync(join(share, `${program}.png`)), `${program}'s picture`);
    assert.ok(index.includes(`&lt;iframe src="${program}.html"`), `${program}'s line of embed code`);
  }
  const page = await browser.newPage();
  await page.goto(`file://${join(share, "index.html")}`);
  await page.click('img[alt="tvscene"]');
  const frame = await (await page.waitForSelector("iframe")).contentFrame();
  await frame.waitForFunction(() => window.fx && window.fx.frames > 0, null, { timeout: bound });
  await page.close();
});

// A width that is not a multiple of four: every pixel of the diagonal, the last columns too.
test("odd: a frame 317 pixels wide is shown whole", async () => {
  const { page, problems, close } = await open("fxodd");
  await page.waitForFunction(() => window.fx.frames > 1);
  const p = await page.evaluate(() => {
    const c = document.getElementById("screen");
    return [c.width, window.rgbOf(c.getContext("2d").getImageData(0, 0, c.width, c.height).data)];
  });
  assert.equal(p[0], 317);
  let wrong = 0;
  for (let y = 0; y < 240; y++) for (let x = 0; x < 317; x++) wrong += p[1][y * 317 + x] !== (x === y ? 0xffffff : 0);
  assert.equal(wrong, 0);
  assert.deepEqual(problems, []);
  await close();
});

// Without ?uncapped the page waits for the browser's frames (60 a second here): it never
// runs flat out on a core.
test("capped: frames come at the browser's rate", async () => {
  const { page, problems, close } = await open("tvscene");
  await page.waitForFunction(() => window.fx.frames > 0);
  const start = await frames(page);
  await page.waitForTimeout(1000);
  const rate = (await frames(page)) - start;
  assert.ok(rate > 10 && rate < 130, `${rate} frames in a second`);
  assert.deepEqual(problems, []);
  await close();
});

// What the browser tests, `scripts/run --web` and the web benchmark share: a static
// server for the built pages on 127.0.0.1, and Debian's Chromium driven by
// playwright-core (which downloads no browser of its own).
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".png": "image/png" };

// Serves the files of one folder, and nothing above it.
export async function serve(folder, port = 0) {
  const server = createServer(async (request, response) => {
    if (request.method !== "GET" && request.method !== "HEAD") {
      response.writeHead(405, { allow: "GET, HEAD" }).end();
      return;
    }
    // Any page the user opens can send this server a request: one it cannot read is
    // answered, never thrown.
    let path;
    try {
      path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (path.includes("..") || path.includes("\0")) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(join(folder, path));
      response.writeHead(200, { "content-type": types[extname(path)] || "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  return { url: `http://127.0.0.1:${server.address().port}`, address: server.address().address, close: () => server.close() };
}

// Headless, with no network of its own: the machine's closed network refuses the rest.
// playwright-core is loaded only here, so that serving pages needs nothing but Node.
export async function launch() {
  const { chromium } = await import("playwright-core");
  return chromium.launch({
    executablePath: process.env.FX_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"],
  });
}

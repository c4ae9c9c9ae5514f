// The side-by-side reference for the article scorer: Readability.js's text of every page of a folder.
//
//   node readability_text.mjs NODE_MODULES FOLDER
//
// NODE_MODULES holds @mozilla/readability and linkedom (make bench installs them into the build
// folder). Prints one JSON object: {"<key>": {"text": "...", "cpu_ms": N}}, where cpu_ms is the CPU
// time of parsing the page and finding its article, measured inside this one process.

import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const [modules, folder] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modules), "noop.js"));
const { Readability } = require("@mozilla/readability");
const { parseHTML } = require("linkedom");

const pagesDir = path.join(folder, "pages");
const out = {};
for (const name of fs.readdirSync(pagesDir).sort()) {
  if (!name.endsWith(".html.gz")) continue;
  const key = name.slice(0, -".html.gz".length);
  const html = zlib.gunzipSync(fs.readFileSync(path.join(pagesDir, name))).toString("utf8");
  const start = process.cpuUsage();
  let text = "";
  try {
    const parsed = new Readability(parseHTML(html).document).parse();
    text = parsed && parsed.textContent ? parsed.textContent : "";
  } catch (error) {
    text = "";
  }
  const used = process.cpuUsage(start);
  out[key] = { text, cpu_ms: (used.user + used.system) / 1000 };
}
process.stdout.write(JSON.stringify(out));

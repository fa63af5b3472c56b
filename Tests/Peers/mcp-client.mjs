// SPDX-License-Identifier: MIT
// Drives "tessellon mcp --widgets", "tessellon mcp --explore" or the chat's "tessellon mcp" with the protocol SDK's own client,
// as a coding agent does: initialize, list the tools, call every listed tool, end the input. A reply
// the client refuses (a schema error), a protocol error, or a result whose error flag is not the
// expected one ends the run with a message on stderr and exit status 1. Widgets mode also runs the
// protocol's inspector once, in CLI mode, for the tool list.
//
//   node mcp-client.mjs --mode widgets|explore|chat --tessellon PATH [--activity PATH]
//
// Every run gets fresh data, config and runtime folders. In explore mode the --activity program
// first fills the data folder with a morning of activity and starts an idea run, printing its id.
// Chat mode runs on a desktop of its own: a private Xvfb with openbox and a terminal in front.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { AjvJsonSchemaValidator } from "@modelcontextprotocol/sdk/validation/ajv";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { isDeepStrictEqual, parseArgs } from "node:util";

// The day the activity program writes, read in UTC.
const day = "2024-05-14";

class Failure extends Error {}

function fail(message) {
  throw new Failure(message);
}

// How each tool is called, in calling order, so that a tool can use what an earlier one made.
// `error`: the result must carry the error flag (no application is running, so the widget tools
// that need it can only refuse); `shows`: text the result must hold; `then`: reads the result.
const calls = {
  activity_days: { shows: `${day}  6 events` },
  timeline: { arguments: { day, from_hour: 9, to_hour: 10 }, shows: "Billing" },
  search_activity: { arguments: { query: "inv-2041", from_day: day, to_day: day }, shows: "INV-2041" },
  activity_detail: { arguments: { day, from: "9:00", to: "9:30" }, shows: 'copied "INV-2041"' },
  list_widgets: {},
  run_widget_command: {
    arguments: { id: "no-such-widget", command: "start" },
    error: true,
    shows: "No widget called no-such-widget",
  },
  open_widget: { arguments: { id: "no-such-widget" }, error: true, shows: "No widget called no-such-widget" },
  show_widget: { arguments: { blocks: [{ text: "hello" }] }, error: true, shows: "only works in a chat on the island" },
  create_widget: { arguments: { name: "Peer Check" }, shows: "Created", then: rememberWidgetFolder },
  widget_docs: {},
  check_widget: { arguments: (made) => ({ folder: made.widgetFolder ?? fail("check_widget needs the folder create_widget makes") }) },
  // A folder without widget.json fails the check before the application would be asked.
  preview_widget: { arguments: (made) => ({ folder: made.emptyFolder }), error: true },
  suggest_widget: {
    arguments: {
      name: "Invoice to Mail",
      saw: "You copy invoice numbers from the billing site into a new mail.",
      evidence: [`${day} 09:02`],
      trigger: "When an invoice is open in the browser.",
      does: "Shows the invoice number in the notch; click to paste it into a new mail.",
      saves: "A switch and a copy each time.",
      compact: { leading: { symbol: "envelope.fill", tint: "blue" }, trailing: { text: "INV-2041" } },
    },
    shows: "Suggested Invoice to Mail.",
  },
  past_suggestions: { shows: "Invoice to Mail" },
  // The screen tools, on the private desktop's terminal (which has no accessibility tree).
  screenshot: { shows: "PeerTerm: the picture shows x ", then: (text, made, result) => expectPicture(result, made.terminalPicture) },
  screenshot_whole: {
    tool: "screenshot",
    arguments: { whole_screen: true },
    shows: "in screen points.",
    then: (text, made, result) => expectPicture(result, [1440, 900]),
  },
  read_screen: { error: true, shows: "PeerTerm shows nothing to accessibility; if it started before accessibility was on, start it again" },
  click: { arguments: { x: 300, y: 250 }, shows: "clicked 300,250" },
  type: { arguments: { text: "echo héllo" }, shows: "typed" },
  press_key: { arguments: { keys: "ctrl+shift+nope" }, error: true, shows: "unknown key: ctrl+shift+nope" },
  press_key_return: { tool: "press_key", arguments: { keys: "return" }, shows: "pressed return" },
  open: { arguments: { target: "no-such-app-anywhere" }, error: true, shows: "no app, file or URL called no-such-app-anywhere" },
};

// A result's one picture is a PNG of this width and height.
function expectPicture(result, [width, height]) {
  const images = result.content.filter((item) => item.type === "image");
  if (images.length !== 1 || images[0].mimeType !== "image/png")
    fail(`screenshot: expected one PNG, got ${JSON.stringify(result.content.map((item) => item.type))}`);
  const png = Buffer.from(images[0].data, "base64");
  const size = [png.readUInt32BE(16), png.readUInt32BE(20)];
  if (png.toString("latin1", 1, 4) !== "PNG" || !isDeepStrictEqual(size, [width, height]))
    fail(`screenshot: expected a ${width}×${height} PNG, got ${size.join("×")}`);
}

function rememberWidgetFolder(text, made) {
  const folder = /with folder "([^"]+)"/.exec(text)?.[1];
  if (!folder || !existsSync(path.join(folder, "widget.json")))
    fail(`create_widget: no widget.json in the folder its answer names: ${text}`);
  if (!folder.startsWith(made.dataHome + path.sep))
    fail(`create_widget: made ${folder} outside the data folder ${made.dataHome}`);
  made.widgetFolder = folder;
}

function textOf(result) {
  return result.content.filter((item) => item.type === "text").map((item) => item.text).join("\n");
}

async function serve(tessellon, mode, env, made) {
  const client = new Client({ name: "tessellon-peer-test", version: "1.0.0" }, { enforceStrictCapabilities: true });
  // The transport drops a line it cannot read and reports it here; fail at once rather than wait.
  const refused = new Promise((_, reject) => {
    client.onerror = (error) => reject(new Failure(`the client refused a message: ${error.message}`));
  });
  refused.catch(() => {});
  const settle = (promise) => Promise.race([promise, refused]);

  const args = mode === "chat" ? ["mcp"] : ["mcp", `--${mode}`];
  const transport = new StdioClientTransport({ command: tessellon, args, env, cwd: made.home });
  await settle(client.connect(transport));
  if (client.getServerVersion()?.name !== "tessellon")
    fail(`initialize named the server ${JSON.stringify(client.getServerVersion())}`);

  const { tools } = await settle(client.listTools());
  const unknown = tools.map((tool) => tool.name).filter((name) => !Object.hasOwn(calls, name));
  if (mode === "chat" && tools.length !== 14)
    fail(`chat mode listed ${tools.length} tools: ${tools.map((tool) => tool.name).join(", ")}`);
  if (unknown.length)
    fail(`no call for ${unknown.join(", ")}: add it to the table of calls in mcp-client.mjs`);

  const validator = new AjvJsonSchemaValidator();
  for (const [key, call] of Object.entries(calls)) {
    const name = call.tool ?? key;
    const tool = tools.find((listed) => listed.name === name);
    if (!tool)
      continue;
    const args = typeof call.arguments === "function" ? call.arguments(made) : (call.arguments ?? {});
    const fits = validator.getValidator(tool.inputSchema)(args);
    if (!fits.valid)
      fail(`${name}: the arguments ${JSON.stringify(args)} do not fit its input schema: ${fits.errorMessage}`);
    let result;
    try {
      result = await settle(client.callTool({ name, arguments: args }));
    } catch (error) {
      fail(`${name}: ${error.message}`);
    }
    const text = textOf(result);
    if (Boolean(result.isError) !== Boolean(call.error))
      fail(`${name}: ${call.error ? "expected the error flag" : "unexpected error"}: ${text}`);
    if (call.shows && !text.includes(call.shows))
      fail(`${name}: expected the text to hold ${JSON.stringify(call.shows)}, got: ${text}`);
    call.then?.(text, made, result);
    console.log(`${key}: ${call.error ? "refused as expected" : "ok"}`);
  }
  await client.close();
  return tools;
}

// The inspector's CLI lists the tools through its own client and prints them as JSON.
function inspect(tessellon, env, tools) {
  const inspector = path.dirname(createRequire(import.meta.url).resolve("@modelcontextprotocol/inspector-cli/package.json"));
  const run = spawnSync(process.execPath,
    [path.join(inspector, "build", "cli.js"), "--cli", tessellon, "mcp", "--widgets", "--method", "tools/list"], {
      // It looks for its own package.json from the working folder and starts "node" from PATH.
      cwd: path.join(inspector, "build"),
      env: { ...env, PATH: `${path.dirname(process.execPath)}:${env.PATH ?? ""}` },
      encoding: "utf8",
      timeout: 60000,
    });
  if (run.status !== 0)
    fail(`the inspector ended with ${run.status ?? run.signal}: ${run.stderr}${run.stdout}`);
  let listed;
  try {
    listed = JSON.parse(run.stdout).tools;
  } catch (error) {
    fail(`the inspector printed no tool list (${error.message}): ${run.stdout}`);
  }
  if (!isDeepStrictEqual(listed, tools))
    fail(`the inspector listed other tools than the client: ${JSON.stringify(listed)}`);
  console.log(`inspector: ${listed.length} tools`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A private Xvfb with openbox and a 400×300 terminal in front, so pictures and input have a
// known window; the tool server runs on it. Its programs are ended by the caller through `children`.
async function startDesktop(env, made, children) {
  for (const program of ["Xvfb", "openbox", "xterm", "xdotool"]) {
    if (spawnSync("sh", ["-c", `command -v ${program}`]).status !== 0) {
      console.log(`SKIPPED: chat mode needs ${program}`);
      process.exit(77);
    }
  }
  const server = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  children.push(server);
  const display = await new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n"))
        resolve(`:${out.trim()}`);
    });
    server.on("exit", () => reject(new Failure("Xvfb ended before it gave its display")));
  });
  env.DISPLAY = display;
  delete env.WAYLAND_DISPLAY;
  const desktopEnv = { ...env };
  // No desktop entries for the tool server: the terminal goes by its window class.
  env.XDG_DATA_DIRS = made.dataHome;
  const run = (program, args) => spawnSync(program, args, { env: desktopEnv, encoding: "utf8", timeout: 20000 });
  children.push(spawn("openbox", ["--sm-disable"], { env: desktopEnv, stdio: "ignore" }));
  children.push(spawn("xterm", ["-T", "peer-term", "-class", "PeerTerm", "-geometry", "+200+150", "-e", "sleep", "600"], { env: desktopEnv, stdio: "ignore" }));
  const found = run("xdotool", ["search", "--sync", "--name", "^peer-term$"]).stdout.trim().split("\n")[0];
  if (!found)
    fail("the terminal did not show on the private desktop");
  run("xdotool", ["windowsize", "--sync", found, "400", "300"]);
  // The window manager may still be starting: ask until the terminal is the active window.
  for (let i = 0; i < 100 && run("xdotool", ["getactivewindow"]).stdout.trim() !== found; i++) {
    run("xdotool", ["windowactivate", found]);
    await sleep(50);
  }
  // The picture of a window is twice its size, decorations included as the window manager draws them.
  const geometry = run("xdotool", ["getwindowgeometry", "--shell", found]).stdout;
  const width = Number(/WIDTH=(\d+)/.exec(geometry)?.[1]);
  const height = Number(/HEIGHT=(\d+)/.exec(geometry)?.[1]);
  made.terminalPicture = [2 * width, 2 * height];
}

async function main() {
  const { values: options } = parseArgs({
    options: { mode: { type: "string" }, tessellon: { type: "string" }, activity: { type: "string" } },
  });
  if (!["widgets", "explore", "chat"].includes(options.mode) || !options.tessellon || (options.mode === "explore" && !options.activity))
    fail("usage: mcp-client.mjs --mode widgets|explore|chat --tessellon PATH [--activity PATH]");

  const home = mkdtempSync(path.join(tmpdir(), "tessellon-peers-"));
  const desktop = [];
  try {
    const made = { home, dataHome: path.join(home, "data"), emptyFolder: path.join(home, "empty") };
    for (const folder of ["data", "config", "runtime", "empty"])
      mkdirSync(path.join(home, folder), { mode: 0o700 });
    const env = {
      ...process.env,
      XDG_DATA_HOME: made.dataHome,
      XDG_CONFIG_HOME: path.join(home, "config"),
      XDG_RUNTIME_DIR: path.join(home, "runtime"),
      TZ: "UTC",
    };
    delete env.TESSELLON_CONVERSATION;
    delete env.TESSELLON_RUN;
    if (options.mode === "explore")
      env.TESSELLON_RUN = execFileSync(options.activity, [], { env, encoding: "utf8" }).trim();

    if (options.mode === "chat")
      await startDesktop(env, made, desktop);
    const tools = await serve(options.tessellon, options.mode, env, made);
    if (options.mode === "widgets")
      inspect(options.tessellon, env, tools);
  } finally {
    for (const child of desktop.reverse())
      child.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

try {
  await main();
} catch (error) {
  console.error(`mcp-client: ${error instanceof Failure ? error.message : error.stack}`);
  process.exit(1);
}

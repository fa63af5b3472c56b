// SPDX-License-Identifier: MIT
// A scripted coding agent for the connection tests, built on the protocol SDK's agent side.
//
// Every line the client writes is appended, as received, to the file named by SCRIPTED_AGENT_LOG,
// so tests can check the exact wire messages. The last line of a prompt's text picks what the agent
// does; with --models the session offers a model choice (--current=ID sets the model in use).
// With --replies=FILE the prompts are answered from that JSON file instead, one entry per prompt in
// order (the last one again once they run out): {"chunks": [texts streamed in order], "pause": ms
// between them, "end": "turn" (the default), "error" (answers with "message") or "hang"}.
//
// With --ideas it also plays an idea run and a draft chat: a prompt that asks for suggest_widget
// calls the session's tool server (activity_days, then suggest_widget once per idea of the JSON
// file SCRIPTED_AGENT_IDEAS: {"ideas": [arguments…], "then": "end" | "wait", "pause": ms after
// each idea, optional}); a prompt that asks
// to build a widget writes widget.json into the session's folder.
//
// With --slow-exit=MS it takes that long to exit once asked to end (SIGTERM), as an agent that
// saves its state first, and stays until then even when its input is closed.
import { Readable, Writable } from "node:stream";
import { appendFileSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import * as acp from "@agentclientprotocol/sdk";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const args = process.argv.slice(2);
const offersModels = args.includes("--models");
const currentArg = args.find((a) => a.startsWith("--current="));
let currentModel = currentArg ? currentArg.slice("--current=".length) : "fast";
const log = process.env.SCRIPTED_AGENT_LOG;
const repliesArg = args.find((a) => a.startsWith("--replies="));
const replies = repliesArg ? JSON.parse(readFileSync(repliesArg.slice("--replies=".length), "utf8")) : null;
let answered = 0;
const playsIdeas = args.includes("--ideas");
const slowExitArg = args.find((a) => a.startsWith("--slow-exit="));
if (slowExitArg) {
  const stay = setInterval(() => {}, 60000);
  process.on("SIGTERM", () => setTimeout(() => { clearInterval(stay); process.exit(0); },
    Number(slowExitArg.slice("--slow-exit=".length))));
}
// What each session was opened with: its folder and tool servers.
const sessionSetups = new Map();

function modelOptions() {
  return [
    { id: "mode", name: "Mode", category: "mode", type: "select", currentValue: "ask",
      options: [{ value: "ask", name: "Ask" }] },
    { id: "model", name: "Model", category: "model", type: "select", currentValue: currentModel,
      options: [
        { value: "fast", name: "Fast", description: "Quick answers" },
        { value: "deep", name: "Deep" },
      ] },
  ];
}

// Records the client's raw lines before the SDK parses them.
const stdinBytes = Readable.toWeb(process.stdin);
const tapped = log
  ? stdinBytes.pipeThrough(new TransformStream({
      transform(chunk, controller) {
        appendFileSync(log, chunk);
        controller.enqueue(chunk);
      },
    }))
  : stdinBytes;
const stream = acp.ndJsonStream(Writable.toWeb(process.stdout), tapped);

let sessions = 0;

function say(client, sessionId, text) {
  return client.notify(acp.methods.client.session.update, {
    sessionId,
    update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text } },
  });
}

async function reply(client, sessionId) {
  const entry = replies[Math.min(answered, replies.length - 1)];
  answered += 1;
  for (const text of entry.chunks ?? []) {
    await say(client, sessionId, text);
    if (entry.pause) await new Promise((resolve) => setTimeout(resolve, entry.pause));
  }
  if (entry.end === "error") throw new acp.RequestError(-32000, entry.message ?? "failed");
  if (entry.end === "hang") await new Promise(() => {});
}

async function run(client, sessionId, command) {
  switch (command) {
    case "stream":
      for (const text of ["A", "B", "C"]) await say(client, sessionId, text);
      await client.notify(acp.methods.client.session.update, {
        sessionId,
        update: { sessionUpdate: "tool_call", toolCallId: "t1", title: "Reading notes", status: "pending" },
      });
      await client.notify(acp.methods.client.session.update, {
        sessionId,
        update: { sessionUpdate: "tool_call_update", toolCallId: "t1", status: "completed" },
      });
      return;
    case "tool":
      // Leaves a call running so the turn still names its tool when the prompt ends.
      await client.notify(acp.methods.client.session.update, {
        sessionId,
        update: { sessionUpdate: "tool_call", toolCallId: "t2", title: "Searching", status: "in_progress" },
      });
      return;
    case "permission": {
      const answer = await client.request(acp.methods.client.session.requestPermission, {
        sessionId,
        toolCall: { toolCallId: "t3", title: "Edit file" },
        options: [
          { optionId: "always", name: "Always", kind: "allow_always" },
          { optionId: "once", name: "Once", kind: "allow_once" },
          { optionId: "no", name: "No", kind: "reject_once" },
        ],
      });
      const outcome = answer.outcome;
      await say(client, sessionId, outcome.outcome === "selected" ? `selected ${outcome.optionId}` : outcome.outcome);
      return;
    }
    case "read":
      try {
        await client.request(acp.methods.client.fs.readTextFile, { sessionId, path: "/etc/hostname" });
        await say(client, sessionId, "read succeeded");
      } catch (error) {
        await say(client, sessionId, `refused ${error.code} ${error.message}`);
      }
      return;
    case "drip":
      // Streams a numbered chunk every 5 ms and never ends the turn.
      for (let i = 1; ; i += 1) {
        await say(client, sessionId, `drip ${i} `);
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
    case "wait":
      // Never answers: the client has to close or stop us.
      await new Promise(() => {});
      return;
    case "model":
      await say(client, sessionId, `model ${currentModel}`);
      return;
    case "die":
      await say(client, sessionId, "partial");
      process.stderr.write("starting\nloading config\nworking\nfatal: token=sk-live-0123456789abcdefABCDEF0123\n");
      process.exit(3);
    default:
      if (command.startsWith("write-widget ")) {
        // Edits the widget it works on, in its working folder, as an agent would.
        writeFileSync("widget.json", command.slice("write-widget ".length));
        await say(client, sessionId, "wrote widget.json");
        return;
      }
      if (command.startsWith("stream-text ")) {
        // "stream-text N": N chunks 10 ms apart, the same stream as stream-edits without the edits.
        const count = Number(command.slice("stream-text ".length));
        for (let i = 1; i <= count; i += 1) {
          await say(client, sessionId, `edit ${i} `);
          await new Promise((resolve) => setTimeout(resolve, 10));
        }
        return;
      }
      if (command.startsWith("stream-edits ")) {
        // "stream-edits N JSON": N versions of widget.json, "@" standing for the number, each
        // between streamed chunks 10 ms apart.
        const rest = command.slice("stream-edits ".length);
        const space = rest.indexOf(" ");
        const count = Number(rest.slice(0, space));
        const template = rest.slice(space + 1);
        for (let i = 1; i <= count; i += 1) {
          writeFileSync("widget.json", template.split("@").join(String(i)));
          await say(client, sessionId, `edit ${i} `);
          await new Promise((resolve) => setTimeout(resolve, 10));
        }
        return;
      }
      await say(client, sessionId, `echo ${command}`);
  }
}

function toolUpdate(client, sessionId, toolCallId, title, status) {
  const sessionUpdate = status === "in_progress" ? "tool_call" : "tool_call_update";
  return client.notify(acp.methods.client.session.update, {
    sessionId,
    update: { sessionUpdate, toolCallId, title, status },
  });
}

// Calls the session's first tool server as an agent does, naming each call as agents do.
async function explore(client, sessionId) {
  const server = sessionSetups.get(sessionId).mcpServers[0];
  const env = { ...process.env };
  for (const { name, value } of server.env ?? []) env[name] = value;
  const tools = new Client({ name: "scripted-agent", version: "1.0.0" });
  await tools.connect(new StdioClientTransport({ command: server.command, args: server.args, env }));
  const plan = JSON.parse(readFileSync(process.env.SCRIPTED_AGENT_IDEAS, "utf8"));
  let calls = 0;
  const call = async (name, toolArguments) => {
    const id = `call-${++calls}`;
    await toolUpdate(client, sessionId, id, `mcp__tessellon__${name}`, "in_progress");
    const result = await tools.callTool({ name, arguments: toolArguments });
    await toolUpdate(client, sessionId, id, `mcp__tessellon__${name}`, "completed");
    if (result.isError) throw new Error(`${name}: ${result.content.map((c) => c.text).join("")}`);
    return result;
  };
  await call("activity_days", {});
  for (const idea of plan.ideas) {
    await call("suggest_widget", idea);
    // A plan may give the client time to show each idea while the run still streams.
    if (plan.pause) await new Promise((resolve) => setTimeout(resolve, plan.pause));
  }
  await tools.close();
  await say(client, sessionId, `Suggested ${plan.ideas.length}.`);
  if (plan.then === "wait") await new Promise(() => {});
}

// Writes a widget that reads into the session's folder.
async function build(client, sessionId) {
  const folder = sessionSetups.get(sessionId).cwd;
  const id = path.basename(folder);
  const widget = {
    id, name: "Built draft", description: "Built by the scripted agent.", initial: "idle",
    states: { idle: { compact: { leading: { symbol: "bolt.fill" }, trailing: { text: "ready" } } } },
  };
  writeFileSync(path.join(folder, "widget.json"), JSON.stringify(widget, null, 2));
  await say(client, sessionId, "Built it.");
}

acp.agent({ name: "scripted-agent" })
  .onRequest(acp.methods.agent.initialize, () => ({
    protocolVersion: acp.PROTOCOL_VERSION,
    agentCapabilities: { loadSession: false },
    agentInfo: { name: "scripted-agent", version: "1.0.0" },
  }))
  .onRequest(acp.methods.agent.session.new, ({ params }) => {
    sessions += 1;
    const result = { sessionId: `session-${process.pid}-${sessions}` };
    sessionSetups.set(result.sessionId, { cwd: params.cwd, mcpServers: params.mcpServers ?? [] });
    if (offersModels) result.configOptions = modelOptions();
    return result;
  })
  .onRequest(acp.methods.agent.session.setConfigOption, ({ params }) => {
    if (params.configId === "model") currentModel = params.value;
    return { configOptions: modelOptions() };
  })
  .onRequest(acp.methods.agent.session.prompt, async ({ params, client }) => {
    const text = params.prompt.filter((block) => block.type === "text").map((block) => block.text).join("");
    const lines = text.split("\n");
    if (replies) await reply(client, params.sessionId);
    else if (playsIdeas && text.includes("Call suggest_widget")) await explore(client, params.sessionId);
    else if (playsIdeas && text.includes("Build this widget")) await build(client, params.sessionId);
    else await run(client, params.sessionId, lines[lines.length - 1]);
    return { stopReason: "end_turn" };
  })
  .connect(stream);

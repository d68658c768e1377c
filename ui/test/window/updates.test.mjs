// Self-update in the real window: a test build of tavro_app (update-test/ in the
// build folder, which allows loopback update sources) finds a release on a loopback
// server of the test's own, downloads it, checks its signature against the
// test's key and installs it over its own copy; a release whose archive does
// not match its signature, or whose signature names an older version, is
// refused and nothing is replaced. An install cut off between its two renames
// is completed when the program next starts, unless the programs were
// installed by hand since.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  linkSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { backToReview, clickText, openSettings, updateJourney } from "../journeys/settings.mjs";
import { appPath, buildDir, makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const testBuild = process.env.TAVRO_UPDATE_TEST_BUILD_DIR || join(buildDir, "update-test");
const testApp = join(testBuild, "bin", "tavro_app");
const sign = join(buildDir, "bin", "tavro-sign");
const target = process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64";

/** A release archive holding the two programs as small scripts that say which release they are. */
function archive(dir, name, release) {
  const src = join(dir, `${name}-files`);
  mkdirSync(src);
  for (const program of ["tavro_app", "tavro-mcp"]) {
    writeFileSync(join(src, program), `#!/bin/sh\necho ${program} ${release}\n`);
    chmodSync(join(src, program), 0o755);
  }
  const file = join(dir, `${name}.tar.gz`);
  execFileSync("tar", ["-czf", file, "-C", src, "tavro_app", "tavro-mcp"]);
  return file;
}

/** The test's releases: a key pair, a signed archive, and a record per case served on a free port. */
async function releaseServer() {
  const dir = mkdtempSync(join(tmpdir(), "tavro-updates-"));
  execFileSync(sign, ["keygen", join(dir, "key.pub"), join(dir, "key.sec")]);
  const pubkey = execFileSync(sign, ["pubkey", join(dir, "key.pub")], { encoding: "utf8" }).trim();
  const signed = (name, release) => {
    const file = archive(dir, name, release);
    execFileSync(sign, ["sign", join(dir, "key.sec"), file, release, target]);
    return { body: readFileSync(file), signature: Buffer.from(readFileSync(file + ".sig")).toString("base64") };
  };
  const good = signed("good", "9.9.9");
  // Served in place of the signed archive: same names, other bytes.
  const tampered = { body: readFileSync(archive(dir, "tampered", "evil")), signature: good.signature };
  // A genuine older release, offered as the newer one.
  const older = signed("older", "9.9.8");
  const files = { good, tampered, older };
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    const record = /^\/(good|tampered|older)\/latest\.json$/.exec(req.url);
    if (record) {
      const url = `http://127.0.0.1:${server.address().port}/${record[1]}.tar.gz`;
      const { signature } = files[record[1]];
      res.setHeader("Content-Type", "application/json");
      return res.end(
        JSON.stringify({ version: "9.9.9", notes: "test release", pub_date: "2026-12-16T00:00:00Z", platforms: { [target]: { url, signature } } }),
      );
    }
    const body = files[/^\/(\w+)\.tar\.gz$/.exec(req.url)?.[1]]?.body;
    if (!body) return ((res.statusCode = 404), res.end());
    res.setHeader("Content-Length", body.length);
    res.end(body);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    requests,
    pubkey,
    endpoint: (name) => `http://127.0.0.1:${server.address().port}/${name}/latest.json`,
    close: () => new Promise((r) => server.close(r)).then(() => rmSync(dir, { recursive: true, force: true })),
  };
}

/** `program` (the test build) under a folder of its own, so an install replaces only this copy. */
function installedCopy(program = testApp) {
  const dir = mkdtempSync(join(tmpdir(), "tavro-installed-"));
  try {
    linkSync(program, join(dir, "tavro_app"));
  } catch {
    copyFileSync(program, join(dir, "tavro_app"));
    chmodSync(join(dir, "tavro_app"), 0o755);
  }
  writeFileSync(join(dir, "tavro-mcp"), "#!/bin/sh\necho tavro-mcp old\n");
  chmodSync(join(dir, "tavro-mcp"), 0o755);
  return { dir, app: join(dir, "tavro_app"), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

const cases = [
  [
    "good",
    "an update is found, downloaded, verified and installed",
    { line: "v9.9.9 is available.", button: "Download update", download: { line: "v9.9.9 is ready.", button: "Restart to update" } },
  ],
  [
    "tampered",
    "an archive that does not match its signature is refused and nothing is installed",
    {
      line: "v9.9.9 is available.",
      button: "Download update",
      download: { line: "The update failed verification and was not installed.", button: "Check for updates" },
    },
  ],
  [
    "older",
    "an older release's signed archive offered as the newer one is refused",
    {
      line: "v9.9.9 is available.",
      button: "Download update",
      download: { line: "The update failed verification and was not installed.", button: "Check for updates" },
    },
  ],
];

describe("updates in the window", { skip: windowMissing() ?? false }, () => {
  let releases, repo;
  before(async () => {
    if (!existsSync(testApp)) throw new Error(`${testApp} is missing: build the release folder with its tests (or set TAVRO_UPDATE_TEST_BUILD_DIR)`);
    releases = await releaseServer();
    repo = makeRepo({ "a.txt": "one\n" }, { "a.txt": "two\n" });
  });
  after(async () => {
    await releases?.close();
    repo?.remove();
  });

  for (const [name, title, want] of cases) {
    it(title, async () => {
      const copy = installedCopy();
      const before = readFileSync(copy.app);
      const j = await startJourney({
        recent: [repo.dir],
        app: copy.app,
        env: { TAVRO_TEST_UPDATER_ENDPOINT: releases.endpoint(name), TAVRO_TEST_UPDATER_PUBKEY: releases.pubkey },
      });
      try {
        await j.openRecent(repo.name);
        await j.waitForRows();
        await updateJourney(windowApp(j), want, `settings-update-${name}`);
        const installed = [readFileSync(copy.app, "utf8").slice(0, 40), readFileSync(join(copy.dir, "tavro-mcp"), "utf8")];
        if (name === "good") assert.deepEqual(installed, ["#!/bin/sh\necho tavro_app 9.9.9\n", "#!/bin/sh\necho tavro-mcp 9.9.9\n"]);
        else {
          assert.ok(readFileSync(copy.app).equals(before), "tavro_app is untouched");
          assert.equal(installed[1], "#!/bin/sh\necho tavro-mcp old\n");
        }
      } finally {
        await j.close();
        copy.remove();
      }
    });
  }

  it("the shipped build ignores the test's update source", async () => {
    const seen = releases.requests.length;
    const j = await startJourney({
      recent: [repo.dir],
      app: appPath,
      env: { TAVRO_TEST_UPDATER_ENDPOINT: releases.endpoint("good"), TAVRO_TEST_UPDATER_PUBKEY: releases.pubkey },
    });
    try {
      await j.openRecent(repo.name);
      await j.waitForRows();
      const app = windowApp(j);
      await openSettings(app);
      await clickText(app, "Check for updates", '[data-testid="update-card"]');
      const line = await j.driver.waitFor(
        () =>
          j.driver.execute("const l = document.querySelector('[data-testid=\"update-line\"]').textContent; return l === 'Checking for updates…' ? null : l"),
        "the check's end",
        90000,
      );
      assert.notEqual(line, "v9.9.9 is available.");
      assert.equal(releases.requests.length, seen, "the test's server was never asked");
      await backToReview(app);
    } finally {
      await j.close();
    }
  });
});

/** The identity the install journal records for a file (null when there is none). */
function identity(path) {
  if (!existsSync(path)) return null;
  const st = statSync(path, { bigint: true });
  // BigInts written as they are: inodes and times may not fit a double.
  return `{"inode":${st.ino},"size":${st.size},"mtimeSec":${st.mtimeNs / 1000000000n},"mtimeNsec":${st.mtimeNs % 1000000000n}}`;
}

/**
 * What a kill just after the sidecar's rename leaves in `dir`: the new
 * sidecar beside the old app, the new app waiting, both old programs kept,
 * the journal naming them all.
 */
function cutOffBetweenRenames(dir, release) {
  const entries = [];
  for (const program of ["tavro-mcp", "tavro_app"]) {
    const [target, kept, staged] = [program, `.${program}.update-old`, `.${program}.update-new`].map((n) => join(dir, n));
    linkSync(target, kept);
    writeFileSync(staged, release(program), { mode: 0o755 });
    entries.push(`"${program}":{"replaced":${identity(target)},"kept":${identity(kept)},"new":${identity(staged)}}`);
  }
  writeFileSync(join(dir, ".tavro-update-journal"), `{"step":"install","programs":{${entries.join(",")}}}\n`);
  renameSync(join(dir, ".tavro-mcp.update-new"), join(dir, "tavro-mcp"));
}

describe("an update cut off between its two renames", { skip: existsSync(appPath) ? false : `${appPath} is missing` }, () => {
  const release = (program) => `#!/bin/sh\necho ${program} 9.9.9 "$@"\n`;
  let copy, home;
  const start = () => spawnSync(copy.app, ["/some/repo"], { env: { PATH: process.env.PATH, HOME: home }, encoding: "utf8", timeout: 30000 });
  before(() => {
    copy = installedCopy(appPath);
    home = mkdtempSync(join(tmpdir(), "tavro-home-"));
  });
  after(() => {
    copy.remove();
    rmSync(home, { recursive: true, force: true });
  });

  it("is completed when the program next starts, which then runs as the new program", () => {
    cutOffBetweenRenames(copy.dir, release);
    // No display: the old program could not get far without one.
    const run = start();
    assert.equal(run.stdout, "tavro_app 9.9.9 /some/repo\n", run.stderr);
    assert.equal(readFileSync(copy.app, "utf8"), release("tavro_app"));
    assert.equal(readFileSync(join(copy.dir, "tavro-mcp"), "utf8"), release("tavro-mcp"));
    assert.deepEqual(readdirSync(copy.dir).sort(), ["tavro-mcp", "tavro_app"]);
  });

  it("is dropped when the programs were installed by hand since, which then stay", () => {
    for (const program of ["tavro_app", "tavro-mcp"]) rmSync(join(copy.dir, program));
    linkSync(appPath, copy.app);
    writeFileSync(join(copy.dir, "tavro-mcp"), "#!/bin/sh\necho tavro-mcp old\n", { mode: 0o755 });
    cutOffBetweenRenames(copy.dir, release);
    // By hand: a fresh copy of the program, and a sidecar of the same release.
    copyFileSync(appPath, join(copy.dir, "by-hand"));
    renameSync(join(copy.dir, "by-hand"), copy.app);
    writeFileSync(join(copy.dir, "by-hand"), "#!/bin/sh\necho tavro-mcp by hand\n", { mode: 0o755 });
    renameSync(join(copy.dir, "by-hand"), join(copy.dir, "tavro-mcp"));
    const run = start();
    assert.doesNotMatch(run.stdout, /9\.9\.9/, run.stderr);
    assert.ok(readFileSync(copy.app).equals(readFileSync(appPath)), "the program installed by hand stays");
    assert.equal(readFileSync(join(copy.dir, "tavro-mcp"), "utf8"), "#!/bin/sh\necho tavro-mcp by hand\n");
    assert.deepEqual(readdirSync(copy.dir).sort(), ["tavro-mcp", "tavro_app"]);
  });
});

// Stand-ins for the outside services the catalogue reads, on 127.0.0.1: a small
// Mojang manifest and version documents, and PaperMC answers for paper and
// waterfall. Every server file is the fake server jar, published with its real
// digests; a version can also be published with a wrong one.
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const JAR_PATH = process.env.KSX_FAKE_SERVER_JAR || resolve(here, '../../build/tests/fake-server.jar');
const JAVA17_VERSIONS = ['1.20.4', '1.20.1'];
const SNAPSHOT = '24w14a';
const PAPER_BUILDS = [497, 499, 496]; // the service promises no order
const WATERFALL = { version: '1.20', build: 562 };

const digest = (kind, bytes) => createHash(kind).update(bytes).digest('hex');

// Answers are built per request so that they name this server's own address.
function routes(base, jar, brokenVersions) {
  const sha1 = digest('sha1', jar);
  const sha256 = digest('sha256', jar);
  const versionDoc = (id) => ({
    id,
    javaVersion: { majorVersion: 17 },
    downloads: { server: { url: `${base}/mojangData/v1/objects/${sha1}/server.jar`, sha1: brokenVersions.has(id) ? '0'.repeat(40) : sha1 } },
  });
  const docPath = (id) => `/mojangMeta/v1/packages/${id}.json`;
  const manifestEntry = (id, type) => ({ id, type, url: base + docPath(id), sha1: digest('sha1', JSON.stringify(versionDoc(id))) });
  const fillBuild = (project, mc, id, channel = 'STABLE') => ({
    id,
    channel,
    downloads: {
      'server:default': {
        name: `${project}-${mc}-${id}.jar`,
        checksums: { sha256 },
        size: jar.length,
        url: `${base}/fill/${project}-${mc}-${id}.jar`,
      },
    },
  });

  const json = {
    '/mojangMeta/mc/game/version_manifest_v2.json': {
      latest: { release: JAVA17_VERSIONS[0], snapshot: SNAPSHOT },
      versions: [manifestEntry(SNAPSHOT, 'snapshot'), ...JAVA17_VERSIONS.map((id) => manifestEntry(id, 'release'))],
    },
    '/paperApi/v3/projects/paper/versions': { versions: JAVA17_VERSIONS.map((id) => ({ version: { id } })) },
    '/paperApi/v3/projects/waterfall/versions': { versions: [{ version: { id: WATERFALL.version } }] },
    [`/paperApi/v3/projects/waterfall/versions/${WATERFALL.version}/builds`]: [fillBuild('waterfall', WATERFALL.version, WATERFALL.build)],
  };
  for (const id of [SNAPSHOT, ...JAVA17_VERSIONS]) {
    json[docPath(id)] = versionDoc(id);
  }
  for (const mc of JAVA17_VERSIONS) {
    json[`/paperApi/v3/projects/paper/versions/${mc}/builds`] = PAPER_BUILDS.map((id, i) => fillBuild('paper', mc, id, i === 1 ? 'STABLE' : 'BETA'));
  }
  return json;
}

// Starts the services. `holdJar(...fractions)` makes the next server-file download
// stop at each fraction of its length until `release()` lets it go on.
export async function startUpstream() {
  const jar = await readFile(JAR_PATH);
  const brokenVersions = new Set();
  let gates = [];
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const answer = routes(base, jar, brokenVersions)[path];
    if (answer) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(answer));
    } else if (path.endsWith('.jar')) {
      const held = gates;
      gates = [];
      await sendJar(res, jar, held);
    } else {
      res.writeHead(404).end('not found');
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const base = `http://127.0.0.1:${server.address().port}`;
  const keys = ['mojangMeta', 'mojangData', 'mojangLauncherMeta', 'mojangLauncher', 'bmclapi', 'paperApi', 'adoptiumApi', 'tunaAdoptium'];

  return {
    // endpoints.json: every service the program might ask points here.
    endpoints: JSON.stringify(Object.fromEntries(keys.map((key) => [key, `${base}/${key}`]))),
    breakVersion: (id) => brokenVersions.add(id),
    holdJar(...fractions) {
      gates = fractions.map((fraction) => {
        let release;
        const opened = new Promise((done) => { release = done; });
        return { at: Math.floor(jar.length * fraction), opened, release };
      });
      const pending = [...gates];
      return { release: () => pending.shift()?.release() };
    },
    close: () => new Promise((done) => {
      server.closeAllConnections();
      server.close(done);
    }),
  };
}

async function sendJar(res, jar, gates) {
  res.writeHead(200, { 'Content-Type': 'application/java-archive', 'Content-Length': jar.length });
  let sent = 0;
  for (const gate of gates) {
    res.write(jar.subarray(sent, gate.at));
    sent = gate.at;
    await gate.opened;
  }
  res.end(jar.subarray(sent));
}

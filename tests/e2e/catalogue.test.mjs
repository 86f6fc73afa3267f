// The server.properties catalogue and the rules that pick its entries for a
// version, and the console's completion table: pure modules of the interface,
// loaded here without a page.
import assert from 'node:assert/strict';
import { copyFile, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { runInNewContext } from 'node:vm';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '../../ui');
let dir;
let propsel;
let completion;
let CATALOGUE;

// The interface's modules are plain ES modules beside no package.json of
// their own; a copy in a folder that says so lets Node import them.
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'ksx-ui-modules-'));
  await writeFile(join(dir, 'package.json'), '{"type":"module"}');
  for (const name of ['propsel.js', 'version.js', 'completion.js']) await copyFile(join(UI, 'js', name), join(dir, name));
  propsel = await import(pathToFileURL(join(dir, 'propsel.js')));
  completion = await import(pathToFileURL(join(dir, 'completion.js')));
  const sandbox = {};
  runInNewContext(await readFile(join(UI, 'props-catalog.js'), 'utf8'), sandbox);
  // Plain data of this realm, so that deep comparisons see ordinary arrays.
  CATALOGUE = JSON.parse(JSON.stringify(sandbox.PROPS_CATALOG));
});
after(() => rm(dir, { recursive: true, force: true }));

const keysFor = (mc) => propsel.selectEntries(CATALOGUE, mc).map((e) => e.key);
const modeOf = (mc, key) => propsel.selectEntries(CATALOGUE, mc).find((e) => e.key === key)?.mode;
const count = (list, pick) => list.reduce((tally, e) => ({ ...tally, [pick(e)]: (tally[pick(e)] || 0) + 1 }), {});

describe('the catalogue', () => {
  test('holds 78 keys in seven groups, with the types and counts of each', () => {
    assert.equal(CATALOGUE.length, 78);
    assert.equal(new Set(CATALOGUE.map((e) => e.key)).size, 78);
    assert.deepEqual(count(CATALOGUE, (e) => e.group), {
      基础与玩法: 14, 世界生成: 9, 玩家与权限: 8, 性能: 11, 网络与远程管理: 23, 资源包: 5, 安全与杂项: 8,
    });
    assert.deepEqual(count(CATALOGUE, (e) => e.type), { str: 19, sel: 4, bool: 28, 'gamerule-bool': 4, int: 23 });
    // Groups follow each other in editor order.
    const order = [...new Set(CATALOGUE.map((e) => e.group))];
    assert.deepEqual(order, propsel.GROUPS);
    for (const e of CATALOGUE) {
      for (const field of ['key', 'group', 'type', 'def', 'label', 'desc', 'since', 'removed']) {
        assert.equal(typeof e[field], 'string', `${e.key}.${field}`);
      }
      assert.equal(typeof e.restart, 'boolean', e.key);
      assert.equal(e.gamerule === null, e.type !== 'gamerule-bool', e.key);
      if (e.type === 'sel') assert.equal(e.opts.length, e.optNames.length, e.key);
    }
  });

  test('the game-rule keys and the telling rows are as published', () => {
    const rules = CATALOGUE.filter((e) => e.type === 'gamerule-bool')
      .map((e) => [e.key, e.gamerule, e.def, e.removed, e.restart]);
    assert.deepEqual(rules, [
      ['pvp', 'pvp', 'true', '1.21.9', false],
      ['allow-nether', 'allowEnteringNetherUsingPortals', 'true', '1.21.9', false],
      ['enable-command-block', 'enableCommandBlocks', 'false', '1.21.9', false],
      ['spawn-monsters', 'spawnMonsters', 'true', '1.21.9', false],
    ]);
    const byKey = Object.fromEntries(CATALOGUE.map((e) => [e.key, e]));
    assert.equal(byKey.motd.def, 'A Minecraft Server');
    assert.deepEqual(byKey['level-type'].optNames, ['普通', '超平坦', '巨型群系', '放大化', '单一群系']);
    assert.deepEqual(Object.keys(byKey['level-type'].optsByVer), ['1.12.2', '1.16-1.18', '1.19+']);
    assert.deepEqual([byKey['previews-chat'].since, byKey['previews-chat'].removed], ['1.19', '1.19.3']);
    assert.equal(byKey['region-file-compression'].def, 'deflate');
    assert.equal(CATALOGUE.filter((e) => e.restart).length, 40);
    assert.deepEqual(CATALOGUE.filter((e) => e.group === '性能' && !e.restart), [], 'every performance key needs a restart');
  });
});

describe('picking entries for a version', () => {
  test('keys appear from their first version and leave at their last', () => {
    assert.ok(keysFor('1.18.2').includes('simulation-distance'));
    assert.ok(!keysFor('1.18.2').includes('snooper-enabled'));
    assert.ok(!keysFor('1.17.1').includes('simulation-distance'));
    assert.ok(keysFor('1.17.1').includes('snooper-enabled'));
    assert.ok(keysFor('1.19.2').includes('previews-chat'));
    assert.ok(!keysFor('1.19.3').includes('previews-chat'));
    assert.ok(keysFor('26.2').includes('chat-spam-threshold-seconds'));
    assert.ok(!keysFor('1.21.11').includes('chat-spam-threshold-seconds'));
    assert.ok(!keysFor('1.18.2').includes('initial-enabled-packs'), 'since 1.19.3');
    assert.ok(keysFor('1.16.5').includes('max-build-height') && !keysFor('1.17').includes('max-build-height'));
  });

  test('a key that became a game rule turns into a live switch at its version', () => {
    for (const key of ['pvp', 'allow-nether', 'enable-command-block', 'spawn-monsters']) {
      assert.equal(modeOf('1.21.8', key), 'bool', key);
      assert.equal(modeOf('1.21.9', key), 'gamerule', key);
      assert.equal(modeOf('26.1', key), 'gamerule', key);
    }
    assert.ok(!keysFor('1.21.2').includes('spawn-animals') && !keysFor('1.21.2').includes('spawn-npcs'));
    assert.ok(keysFor('1.21.1').includes('spawn-npcs'));
  });

  test('level-type is free text before 1.16 and the catalogue order is kept', () => {
    assert.equal(modeOf('1.12.2', 'level-type'), 'str');
    assert.equal(modeOf('1.16', 'level-type'), 'sel');
    const keys = keysFor('1.20.4');
    const catalogueOrder = CATALOGUE.map((e) => e.key).filter((k) => keys.includes(k));
    assert.deepEqual(keys, catalogueOrder);
  });
});

describe('command completion', () => {
  const labels = (text, online) => completion.suggest(text, online).map((s) => s.label);
  const texts = (text, online) => completion.suggest(text, online).map((s) => s.text);

  test('one word offers the common commands that begin with it, not the one typed', () => {
    assert.deepEqual(labels(''), []);
    assert.deepEqual(labels('wh'), ['whitelist']);
    assert.deepEqual(texts('wh'), ['whitelist ']);
    assert.deepEqual(labels('op'), [], 'the only match equals the input');
    assert.deepEqual(labels('T'), ['tell', 'tp', 'time set day', 'time set night', 'title']);
    assert.deepEqual(labels('s'), ['say', 'setworldspawn', 'save-all', 'save-off', 'save-on', 'seed', 'stop']);
    assert.deepEqual(labels('SAVE'), ['save-all', 'save-off', 'save-on']);
  });

  test('whitelist offers its sub-commands, then the online players to add or remove', () => {
    assert.deepEqual(labels('whitelist '), ['add', 'remove', 'on', 'off', 'list', 'reload']);
    assert.deepEqual(texts('whitelist r'), ['whitelist remove ', 'whitelist reload ']);
    const online = ['Steve', 'steph', 'Alex'];
    assert.deepEqual(labels('whitelist add S', online), ['Steve', 'steph']);
    assert.deepEqual(texts('whitelist remove a', online), ['whitelist remove Alex']);
    assert.deepEqual(labels('whitelist on ', online), []);
  });

  test('player commands offer online players; anything else nothing', () => {
    const online = Array.from({ length: 10 }, (_, i) => `P${i}`);
    assert.equal(labels('kick ', online).length, 8);
    assert.deepEqual(texts('tp P1', ['P1', 'P12', 'Q']), ['tp P1', 'tp P12']);
    assert.deepEqual(labels('say P', online), []);
    assert.deepEqual(labels('time set ', online), []);
  });
});

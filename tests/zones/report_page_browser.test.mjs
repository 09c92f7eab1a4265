// The report page in a real browser (Debian's chromium driven by playwright-core): zooming
// and panning change the view, pointing shows the tooltip of the node or link, a click
// highlights a zone, sorting reorders the zone table, and no two zones joined by a link
// are drawn in the same colour. Run by CTest with node --test; the paths come from there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const { WDNPART, WDNZONES, PLAYWRIGHT, SHARED_NETWORKS } = process.env;
const { chromium } = await import(PLAYWRIGHT);

function onPath(program) {
  for (const folder of (process.env.PATH || '').split(':')) {
    const candidate = path.join(folder, program);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

// The data lines of every section with the header, split into fields, comments dropped.
function sectionLines(text, header) {
  const lines = [];
  let inside = false;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.replace(/;.*/, '').trim();
    if (line.startsWith('[')) inside = line.toUpperCase() === header;
    else if (inside && line) lines.push(line.split(/\s+/));
  }
  return lines;
}

// Divides a shared network with wdnpart and assesses it with wdnzones; the page, the zone of
// every node and the pairs of zones that a link joins, found from the files themselves.
function assess(network, zones) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wdnzones-page-'));
  fs.copyFileSync(path.join(SHARED_NETWORKS, network), path.join(folder, 'net.inp'));
  execFileSync(WDNPART, ['net.inp', String(zones), '1', '1', '1.0', '0', '5'], { cwd: folder, stdio: 'ignore' });
  execFileSync(WDNZONES, ['net.inp', 'net.inp.nodes.txt'], { cwd: folder, stdio: 'ignore' });
  const zoneOf = new Map();
  const table = fs.readFileSync(path.join(folder, 'net.inp.nodes.txt'), 'utf8').split('\n');
  const header = table[0].split('\t');
  for (const row of table.slice(1)) {
    const fields = row.split('\t');
    if (fields.length >= header.length) zoneOf.set(fields[header.indexOf('D#ID')], fields[header.indexOf('D#zone')]);
  }
  const inp = fs.readFileSync(path.join(folder, 'net.inp'), 'utf8');
  const adjacent = new Set();
  const junctions = sectionLines(inp, '[JUNCTIONS]').map((f) => f[0]);
  const links = [];
  for (const section of ['[PIPES]', '[PUMPS]', '[VALVES]'])
    for (const f of sectionLines(inp, section)) {
      links.push(f[0]);
      const a = zoneOf.get(f[1]), b = zoneOf.get(f[2]);
      if (a !== b) adjacent.add(a + ' ' + b);
    }
  return { folder, page: path.join(folder, 'net.inp.report.html'), adjacent, junctions, links };
}

const chromiumPath = onPath('chromium');
let browser;
before(async () => {
  assert.ok(chromiumPath, 'chromium is not installed: the test command installs the Debian package chromium');
  // Chromium refuses to start as root with its sandbox on.
  browser = await chromium.launch({ executablePath: chromiumPath,
                                    args: process.getuid() === 0 ? ['--no-sandbox'] : [] });
});
after(async () => { if (browser) await browser.close(); });

// A network cut into many zones by METIS, so that zones touch in many ways; and one of 100 zones.
for (const [network, zones] of [['ky4.inp', 30], ['ky17.inp', 100]]) {
  test(`report page of ${network} in ${zones} zones`, async (t) => {
    const run = assess(network, zones);
    t.after(() => fs.rmSync(run.folder, { recursive: true, force: true }));
    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    const fetched = [];
    page.on('request', (request) => { if (!request.url().startsWith('file:')) fetched.push(request.url()); });
    await page.goto('file://' + run.page);
    const map = await page.$('#map');
    const box = await map.boundingBox();
    const viewBox = () => page.$eval('#map', (m) => m.getAttribute('viewBox'));
    const parse = (text) => text.split(' ').map(Number);

    await t.test('zooming and panning change the view', async () => {
      const whole = await viewBox();
      // The screen distance between two junctions far apart grows with the zoom.
      const spread = () => page.$$eval('#nodes circle', (circles) => {
        const first = circles[0].getBoundingClientRect();
        const last = circles[circles.length - 1].getBoundingClientRect();
        return Math.hypot(last.x - first.x, last.y - first.y);
      });
      const spreadBefore = await spread();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel(0, -600);
      await page.waitForFunction((w) => document.getElementById('map').getAttribute('viewBox') !== w, whole);
      const zoomed = parse(await viewBox());
      assert.ok(zoomed[2] < parse(whole)[2] / 2, `zoomed in: ${zoomed}`);
      // Zoomed about the pointer: the map's centre stays where it was.
      assert.ok(Math.abs(zoomed[0] + zoomed[2] / 2 - 480) < 1 && Math.abs(zoomed[1] + zoomed[3] / 2 - 320) < 1);
      assert.ok((await spread()) > spreadBefore * 2, 'the drawing itself grew');
      await page.mouse.move(box.x + 200, box.y + 200);
      await page.mouse.down();
      await page.mouse.move(box.x + 300, box.y + 260, { steps: 5 });
      await page.mouse.up();
      const panned = parse(await viewBox());
      assert.ok(panned[0] < zoomed[0] && panned[1] < zoomed[1] && panned[2] === zoomed[2], `panned: ${panned}`);
      await page.click('#zoom-reset');
      assert.equal(await viewBox(), whole);
    });

    // The first element of the group that stands on top at its own middle (halfway along a
    // line, the centre of a dot): its data position and that screen point.
    const uncovered = (group) => page.$$eval(group, (elements) => {
      for (const e of elements) {
        let p;
        if (e.getTotalLength) {
          p = e.getPointAtLength(e.getTotalLength() / 2).matrixTransform(e.getScreenCTM());
        } else {
          const b = e.getBoundingClientRect();
          p = { x: b.x + b.width / 2, y: b.y + b.height / 2 };
        }
        // Whole pixels, as the pointer moves.
        const x = Math.round(p.x), y = Math.round(p.y);
        if (document.elementFromPoint(x, y) === e)
          return { index: +(e.dataset.n ?? e.dataset.l), zone: [...e.classList].find((c) => /^z\d+$/.test(c)), x, y };
      }
      return null;
    });
    const tipAt = async (point) => {
      await page.mouse.move(box.x + 1, box.y + 1);
      await page.mouse.move(point.x, point.y);
      await page.waitForSelector('#tip:not([hidden])', { timeout: 5000 });
      return page.$eval('#tip', (tip) => tip.innerText);
    };

    await t.test('pointing at a node or a link shows its id and figures', async () => {
      const node = await uncovered('#nodes circle');
      const nodeTip = await tipAt(node);
      // Junctions come first in the model, in file order.
      assert.match(nodeTip, new RegExp('^' + run.junctions[node.index] + ' \u00b7 junction \u00b7 Zone \\d+'));
      assert.match(nodeTip, /elevation: -?[\d.e+]+ ft/);
      assert.match(nodeTip, /mean demand: /);
      assert.match(nodeTip, /lowest pressure after closing: /);
      await page.mouse.move(box.x + 1, box.y + 1);
      assert.equal(await page.$eval('#tip', (tip) => tip.hidden), true, 'the tooltip goes with the pointer');
      const link = await uncovered('#links polyline');
      const linkTip = await tipAt(link);
      assert.match(linkTip, new RegExp('^' + run.links[link.index] + ' \u00b7 (pipe|pump|valve) \u00b7 Zone \\d+'));
      assert.match(linkTip, /diameter: [\d.]+ in/);
      assert.match(linkTip, /after closing: inside/);
    });

    await t.test('clicking a zone highlights it', async () => {
      const link = await uncovered('#links polyline');
      const zone = link.zone;
      await page.mouse.click(link.x, link.y);
      const opacity = await page.$$eval('#links polyline', (lines, z) => {
        const of = { same: 1, other: 0 };
        for (const line of lines) {
          const o = +getComputedStyle(line).opacity;
          if (line.classList.contains(z)) of.same = Math.min(of.same, o);
          else of.other = Math.max(of.other, o);
        }
        return of;
      }, zone);
      assert.deepEqual(opacity.same, 1);
      assert.ok(opacity.other < 0.5, `other zones fade: ${opacity.other}`);
      const label = await page.$eval('#map', (m) => m.dataset.highlighted);
      assert.equal(await page.$eval(`#zone-table tr[data-z="${zone.slice(1)}"] td`, (td) => td.innerText.trim()), label);
      await page.mouse.click(box.x + 1, box.y + 1);
      assert.equal(await page.$eval('#map', (m) => m.dataset.highlighted), '');
    });

    await t.test('sorting reorders the zone table', async () => {
      const headers = await page.$$eval('#zone-table thead th', (ths) => ths.map((th) => th.innerText));
      const column = headers.findIndex((h) => h.startsWith('Mean demand (gpm)'));
      assert.ok(column > 0, `a mean demand column with its unit: ${headers}`);
      const values = () => page.$$eval('#zone-table tbody tr', (trs, c) => trs.map((tr) => +tr.cells[c].dataset.v), column);
      const labels = () => page.$$eval('#zone-table tbody tr', (trs) => trs.map((tr) => +tr.cells[0].innerText));
      const unsorted = await labels();
      assert.deepEqual(unsorted, [...unsorted].sort((a, b) => a - b), 'zones in order of their numbers first');
      assert.equal(unsorted.length, zones);
      await page.click(`#zone-table thead th:nth-child(${column + 1})`);
      const ascending = await values();
      assert.deepEqual(ascending, [...ascending].sort((a, b) => a - b));
      assert.notDeepEqual(await labels(), unsorted);
      await page.click(`#zone-table thead th:nth-child(${column + 1})`);
      assert.deepEqual(await values(), [...ascending].reverse());
    });

    await t.test('no two adjacent zones share a colour', async () => {
      const colour = new Map(await page.$$eval('#zone-table tbody tr', (trs) => trs.map((tr) =>
        [tr.cells[0].innerText.trim(), getComputedStyle(tr.querySelector('.sw')).backgroundColor])));
      assert.equal(colour.size, zones);
      assert.ok(run.adjacent.size >= zones - 1);
      for (const pair of run.adjacent) {
        const [a, b] = pair.split(' ');
        assert.notEqual(colour.get(a), colour.get(b), `zones ${a} and ${b} touch`);
      }
      // The map draws every zone link in its zone's swatch colour.
      const drawn = await page.$$eval('#links polyline', (lines) => lines.map((l) =>
        [[...l.classList].find((c) => /^z\d+$/.test(c)).slice(1), getComputedStyle(l).stroke]));
      const byPosition = await page.$$eval('#zone-table tbody tr', (trs) => Object.fromEntries(trs.map((tr) =>
        [tr.dataset.z, getComputedStyle(tr.querySelector('.sw')).backgroundColor])));
      for (const [position, stroke] of drawn) assert.equal(stroke, byPosition[position]);
    });

    assert.deepEqual(errors, [], 'the page runs without script errors');
    assert.deepEqual(fetched, [], 'the page loads nothing from outside');
    await page.close();
  });
}

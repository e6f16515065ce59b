// The page of lgdb serve in a real browser (Debian's chromium, headless,
// driven by puppeteer-core): table list, paging, sorting, an expression
// narrowing origins, a bad expression's message, an orid followed to its
// arrivals and their waveforms, the map with one mark per site and
// origin.  Screenshots of the table view and the map are written to
// OUT_DIR.
//
// Usage: node serve_page_test.mjs LGDB DEMO_DIR OUT_DIR
// Exit 77 (skipped, one line said) without a browser or puppeteer-core.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const [lgdb, demoDir, outDir] = process.argv.slice(2);
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(browserPath)) {
  console.log(`skipped: no browser at ${browserPath} (apt-get install chromium, or set CHROMIUM)`);
  process.exit(77);
}
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('skipped: puppeteer-core is not installed (npm ci in tests/browser, as .ci/deps does)');
  process.exit(77);
}

let passed = 0, failed = 0;
function check(ok, what, detail) {
  if (ok) passed++;
  else { failed++; console.log(`FAIL: ${what}${detail === undefined ? '' : ': ' + JSON.stringify(detail)}`); }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lgserve-'));
for (const f of fs.readdirSync(demoDir)) fs.copyFileSync(path.join(demoDir, f), path.join(work, f));
const db = path.join(work, 'demo');
const count = (table, where) =>
  Number(execFileSync(lgdb, ['count', `${db}.${table}`, ...(where ? ['--where', where] : [])]).toString().trim());

const server = spawn(lgdb, ['serve', db, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const address = await new Promise((resolve, reject) => {
  const lines = readline.createInterface({ input: server.stdout });
  lines.once('line', (line) => resolve(line.replace(/^lgdb serve: open /, '')));
  server.once('exit', (code) => reject(new Error(`lgdb serve ended at once (${code})`)));
});

const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('requestfailed', (r) => { if (!r.url().startsWith(address)) problems.push('left the server: ' + r.url()); });
  await page.goto(address, { waitUntil: 'networkidle0' });
  await page.waitForSelector('body[data-ready="1"]');

  // The table list: every table of the schema with its count.
  const listed = await page.$$eval('#table-list li', (lis) => lis.map((li) => [li.dataset.table, li.querySelector('.count').textContent]));
  const listedCounts = Object.fromEntries(listed);
  check(listedCounts.origin === String(count('origin')), 'origin listed with its count', listedCounts.origin);
  check(listedCounts.arrival === String(count('arrival')), 'arrival listed with its count', listedCounts.arrival);

  const rows = () => page.$$eval('#rows tbody tr', (trs) => trs.length);
  const range = () => page.$eval('#range', (e) => e.textContent);
  const waitRange = (text) => page.waitForFunction((t) => document.getElementById('range').textContent === t, {}, text);
  const column = (name) => page.$$eval('#rows thead th', (ths, n) => ths.findIndex((th) => th.dataset.field === n), name);
  const cells = async (name) => {
    const i = await column(name);
    return page.$$eval('#rows tbody tr', (trs, i) => trs.map((tr) => tr.children[i].textContent), i);
  };

  // Paging through arrivals, a hundred at a time.
  const arrivals = count('arrival');
  await page.click('#table-list li[data-table="arrival"]');
  await waitRange(`records 1 to 100 of ${arrivals}`);
  check(await rows() === 100, 'first page of arrivals has 100 rows');
  await page.click('#next');
  await waitRange(`records 101 to ${arrivals} of ${arrivals}`);
  check(await rows() === arrivals - 100, 'second page holds the rest', await rows());
  check(await page.$eval('#next', (b) => b.disabled), 'no page after the last');

  // Origins: readable times, nulls blank, sorting on a column by the library's sort.
  await page.click('#table-list li[data-table="origin"]');
  await waitRange(`records 1 to ${count('origin')} of ${count('origin')}`);
  const times = await cells('time');
  check(times.every((t) => /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$/.test(t)), 'times are readable', times[0]);
  check((await cells('ms')).every((t) => t === ''), 'null magnitudes are blank');
  await page.click('#rows thead th[data-field="mb"]');
  await page.waitForSelector('#rows thead th.sorted[data-field="mb"]');
  let mbs = (await cells('mb')).map(Number);
  check(mbs.every((m, i) => i === 0 || mbs[i - 1] <= m), 'sorted on mb, rising', mbs);
  await page.click('#rows thead th[data-field="mb"]');
  await page.waitForSelector('#rows thead th.sorted.reverse[data-field="mb"]');
  mbs = (await cells('mb')).map(Number);
  check(mbs.every((m, i) => i === 0 || mbs[i - 1] >= m), 'sorted on mb, falling', mbs);

  // An expression narrowing origins.
  const big = count('origin', 'mb > 4');
  await page.click('#table-list li[data-table="origin"]');
  await page.type('#where', 'mb > 4');
  await page.click('#apply');
  await waitRange(`records 1 to ${big} of ${big}`);
  check(await rows() === big && big > 0 && big < count('origin'), 'mb > 4 keeps the origins lgdb count counts', big);
  check((await cells('mb')).every((m) => Number(m) > 4), 'every origin kept has mb > 4');
  await page.screenshot({ path: path.join(outDir, 'serve-table.png') });

  // A bad expression: the library's message under the box.
  await page.$eval('#where', (e) => { e.value = ''; });
  await page.type('#where', 'mb > > 4');
  await page.click('#apply');
  await page.waitForSelector('#error:not([hidden])');
  const message = await page.$eval('#error', (e) => e.textContent);
  check(/syntax error/.test(message), 'a bad expression shows the library\'s message', message);
  await page.screenshot({ path: path.join(outDir, 'serve-error.png') });

  // Following an orid to its arrivals.
  await page.click('#table-list li[data-table="origin"]');
  await waitRange(`records 1 to ${count('origin')} of ${count('origin')}`);
  const oridColumn = await column('orid');
  const orid = await page.$eval(`#rows tbody tr:first-child td:nth-child(${oridColumn + 1}) a.key`, (a) => a.textContent);
  await page.click(`#rows tbody tr:first-child td:nth-child(${oridColumn + 1}) a.key`);
  await page.waitForSelector('#related table[data-table="arrival"]');
  const assocs = count('assoc', `orid == ${orid}`);
  const shown = await page.$$eval('#related table[data-table="arrival"] tbody tr', (trs) => trs.length);
  check(assocs > 0 && shown === assocs, `orid ${orid} leads to its ${assocs} arrivals`, shown);
  const heading = await page.$eval('#related h3[data-table="arrival"]', (h) => h.textContent);
  check(/through assoc/.test(heading), 'arrivals are reached through assoc', heading);
  // The waveforms of its arrivals' own channels, whose spans hold the arrival times.
  const waveforms = await page.$eval('#related h3[data-table="wfdisc"]', (h) => h.textContent);
  check(/through arrival, on sta, chan, time in time::endtime/.test(waveforms),
    'waveforms are reached through the arrivals, a time within a span', waveforms);
  const segments = await page.$$eval('#related table[data-table="wfdisc"] tbody tr', (trs) => trs.length);
  check(segments > 0 && segments <= assocs, `orid ${orid} leads to at most one waveform per arrival`, segments);

  // The map: one triangle per site, one circle per origin, on the land outline.
  await page.click('#show-map');
  await page.waitForSelector('#map[data-origins]');
  const marks = await page.evaluate(() => ({
    sites: document.querySelectorAll('#map polygon.site').length,
    origins: document.querySelectorAll('#map circle.origin').length,
    land: document.querySelector('#map path.land').getAttribute('d').length,
    radii: [...document.querySelectorAll('#map circle.origin')].map((c) => Number(c.getAttribute('r'))),
  }));
  check(marks.sites === count('site'), 'a triangle for each site', marks.sites);
  check(marks.origins === count('origin'), 'a circle for each origin', marks.origins);
  check(marks.land > 10000, 'the land outline is drawn', marks.land);
  check(new Set(marks.radii).size > 1, 'circles are sized by magnitude', marks.radii);
  await page.screenshot({ path: path.join(outDir, 'serve-map.png') });
  // A mark leads to its record in the table.
  await page.click('#map polygon.site');
  await page.waitForSelector('#rows tbody tr.highlight');
  const title = await page.$eval('#table-title', (e) => e.textContent);
  check(title === 'site', 'a site on the map opens the site table', title);

  check(problems.length === 0, 'no script errors and nothing fetched from elsewhere', problems);
} finally {
  await browser.close();
  server.kill('SIGINT');
  await new Promise((resolve) => server.once('exit', resolve));
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

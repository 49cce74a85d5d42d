// find-my-way on brindle's benchmark route sets: ns per lookup, cycling over
// every path of a set, with the same work as the engine benchmark (find, then
// read every parameter name and value).
//
//   node find-my-way.js --data=DIR --out=FILE [--seconds=S] [SET...]
'use strict';

const fs = require('fs');
const path = require('path');
const FindMyWay = require('find-my-way');

function option(name, fallback) {
  const flag = `--${name}=`;
  const arg = process.argv.find((a) => a.startsWith(flag));
  return arg === undefined ? fallback : arg.slice(flag.length);
}

function readLines(file) {
  const text = fs.readFileSync(file, 'utf8');
  return text.split('\n').filter((line, i, all) => i < all.length - 1 || line !== '');
}

// find-my-way spells a trailing catch-all as a bare "*"; the rest of the
// pattern language the sets use (":name" segments) is the same.
function toFindMyWay(pattern) {
  return pattern.replace(/:[A-Za-z0-9_]+\*$/, '*');
}

function lookup(router, p) {
  const found = router.find('GET', p);
  if (found === null) return 0;
  let bytes = 1;
  const params = found.params;
  for (const key in params) bytes += key.length + params[key].length;
  return bytes;
}

// The fastest of many rounds of about 2 ms each: other work on the machine
// can only make a round slower, and a short round often runs undisturbed.
function timeSet(router, paths, seconds) {
  const n = paths.length;
  let sink = 0;
  const run = (count) => {
    let next = 0;
    for (let i = 0; i < count; i++) {
      sink += lookup(router, paths[next]);
      if (++next === n) next = 0;
    }
  };
  // Warm up until the JIT has settled, and size a round from the warm speed.
  let round = n;
  const warmUntil = process.hrtime.bigint() + BigInt(Math.round(Math.max(0.2, seconds * 0.3) * 1e9));
  while (process.hrtime.bigint() < warmUntil) {
    const start = process.hrtime.bigint();
    run(round);
    const ns = Number(process.hrtime.bigint() - start);
    if (ns < 2e6) round = Math.min(round * 2, 1 << 24);
  }
  let best = Infinity;
  let rounds = 0;
  const stopAt = process.hrtime.bigint() + BigInt(Math.round(seconds * 1e9));
  while (process.hrtime.bigint() < stopAt || rounds < 5) {
    const start = process.hrtime.bigint();
    run(round);
    best = Math.min(best, Number(process.hrtime.bigint() - start) / round);
    rounds++;
  }
  if (sink === 0) throw new Error('no lookup matched');
  return { ns_per_lookup: best, rounds, lookups_per_round: round };
}

function main() {
  const dir = option('data', path.join(__dirname, '..', '..', '..', 'shared', 'bench'));
  const out = option('out', null);
  const seconds = Number(option('seconds', '1'));
  let sets = process.argv.slice(2).filter((a) => !a.startsWith('--'));
  if (sets.length === 0) sets = ['github', 'github_full', 'gplus', 'parse', 'static', 'gen10k'];

  const results = {};
  for (const name of sets) {
    const routes = readLines(path.join(dir, `${name}.routes`));
    const paths = readLines(path.join(dir, `${name}.paths`));
    const router = FindMyWay();
    routes.forEach((route, i) => router.on('GET', toFindMyWay(route), () => {}, { route: i }));
    let misrouted = 0;
    paths.forEach((p, i) => {
      const found = router.find('GET', p);
      if (found === null || found.store.route !== i) misrouted++;
    });
    const timing = timeSet(router, paths, seconds);
    results[name] = { routes: routes.length, misrouted, ...timing };
    console.log(`find-my-way ${name}: ${timing.ns_per_lookup.toFixed(1)} ns/lookup` +
      ` (${routes.length} routes, ${misrouted} misrouted)`);
  }
  results.version = require('find-my-way/package.json').version;
  results.node = process.version;
  if (out !== null) fs.writeFileSync(out, JSON.stringify(results, null, 2));
}

main();

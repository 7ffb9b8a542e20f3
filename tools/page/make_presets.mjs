#!/usr/bin/env node
// Writes the page's 300 factory presets: the ones given in full are copied,
// the rest are drawn from their folder's recipe by a seeded generator, so the
// same run always writes the same file.
//
//   node tools/page/make_presets.mjs [output.json]
import { writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PARAM_KEYS, PARAMS } from '../../page/src/model/params.js';
import { FACTORY_FOLDERS } from '../../page/src/model/folders.js';
import { RECIPES, FULL_PRESETS, NAME_HINTS } from './presetRecipes.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const defaultOutput = resolve(here, '../../page/src/data/factoryPresets.json');

// mulberry32: small, fast and the same on every machine.
function makeRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Each folder has its own seed, so changing one recipe leaves the others alone.
function seedOf(text) {
  let h = 2166136261;
  for (const ch of text) h = Math.imul(h ^ ch.codePointAt(0), 16777619);
  return h >>> 0;
}

const round3 = (x) => Math.round(x * 1000) / 1000;

function draw(rule, random) {
  if (Array.isArray(rule)) return round3(rule[0] + random() * (rule[1] - rule[0]));
  return rule.of[Math.floor(random() * rule.of.length)];
}

function pick(list, random) {
  return list[Math.floor(random() * list.length)];
}

function shuffled(list, random) {
  const out = [...list];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

function inKeyOrder(values) {
  const out = {};
  for (const key of PARAM_KEYS) if (key in values) out[key] = values[key];
  return out;
}

// How many extra keys each drawn preset of a folder gets.
function extraCounts(recipe, names, random) {
  const counts = new Map(names.map((n) => [n, 0]));
  const extras = recipe.extras;
  if (!extras) return counts;
  const keyCount = Object.keys(extras.keys).length;
  if (extras.all) {
    for (const n of extras.all) if (counts.has(n)) counts.set(n, keyCount);
    return counts;
  }
  // A few presets of the folder, or any of them, get 1..max or 0..max extras;
  // every count from 1 to max occurs at least once.
  const chosen = shuffled(names, random).slice(0, extras.few ?? names.length);
  const least = extras.few ? 1 : 0;
  chosen.forEach((n, i) => {
    const drawnCount = least + Math.floor(random() * (extras.max - least + 1));
    counts.set(n, i < extras.max ? i + 1 : drawnCount);
  });
  return counts;
}

function buildFolder(recipe, random) {
  const drawn = recipe.names.filter((n) => !FULL_PRESETS[n]);
  const counts = extraCounts(recipe, drawn, random);
  const values = new Map();

  for (const name of recipe.names) {
    if (FULL_PRESETS[name]) {
      values.set(name, { ...FULL_PRESETS[name] });
      continue;
    }
    const p = { ...recipe.fixed };
    for (const [key, rule] of Object.entries(recipe.varied)) p[key] = draw(rule, random);
    const extraKeys = recipe.extras ? Object.keys(recipe.extras.keys) : [];
    for (const key of shuffled(extraKeys, random).slice(0, counts.get(name))) {
      p[key] = draw(recipe.extras.keys[key], random);
    }
    Object.assign(p, NAME_HINTS[name] ?? {});
    values.set(name, p);
  }

  // Make each range span exactly its ends and each listed option occur, using
  // drawn presets whose value for that key no hint fixes and that do not
  // already hold one of the wanted values.
  for (const [key, rule] of Object.entries(recipe.varied)) {
    const wanted = Array.isArray(rule) ? [rule[0], rule[1]] : rule.of;
    const free = shuffled(drawn.filter((n) => !(NAME_HINTS[n] && key in NAME_HINTS[n])
      && !wanted.includes(values.get(n)[key])), random);
    for (const value of wanted) {
      if ([...values.values()].some((p) => p[key] === value)) continue;
      const name = free.shift();
      if (name === undefined) throw new Error(`${recipe.folder}: no preset left for ${key} ${value}`);
      values.get(name)[key] = value;
    }
  }

  return recipe.names.map((name) => ({ c: recipe.folder, n: name, p: inKeyOrder(values.get(name)) }));
}

export function makePresets() {
  const presets = [];
  FACTORY_FOLDERS.forEach((folder, i) => {
    const recipe = RECIPES[i];
    if (recipe.folder !== folder.name) throw new Error(`recipe ${i} is ${recipe.folder}, folder is ${folder.name}`);
    presets.push(...buildFolder(recipe, makeRandom(seedOf(recipe.folder))));
  });
  for (const preset of presets) {
    for (const key of Object.keys(preset.p)) {
      if (!PARAMS[key]) throw new Error(`${preset.n}: unknown key ${key}`);
    }
  }
  return presets;
}

// One preset per line keeps the diffs of the committed file readable.
export function presetsText(presets) {
  return '[\n' + presets.map((p) => JSON.stringify(p)).join(',\n') + '\n]\n';
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const output = process.argv[2] ? resolve(process.argv[2]) : defaultOutput;
  writeFileSync(output, presetsText(makePresets()));
  console.log(`wrote ${output}`);
}

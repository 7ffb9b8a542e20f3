// Reading what the user sees from the built page: screen pixels, text
// contrast, and whether an element is whole and on top.

// A CSS colour text ("rgb(1, 2, 3)", "rgba(1 2 3 / 0.5)") as [r, g, b, a].
export function parseColour(text) {
  const m = /rgba?\(([^)]+)\)/.exec(text);
  if (!m) return [0, 0, 0, 0];
  const [r, g, b, a = 1] = m[1]
    .split(/[ ,/]+/)
    .filter(Boolean)
    .map(Number);
  return [r, g, b, a];
}

// `top` laid over `below`, both [r, g, b, a].
export function over(top, below) {
  const a = top[3] + below[3] * (1 - top[3]);
  if (a === 0) return [0, 0, 0, 0];
  return [0, 1, 2].map((i) => (top[i] * top[3] + below[i] * below[3] * (1 - top[3])) / a).concat(a);
}

// WCAG's relative luminance of [r, g, b] (0..255), and the contrast of two colours.
export function luminance(colour) {
  const [r, g, b] = colour.slice(0, 3).map((v) => {
    const x = v / 255;
    return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (hi + 0.05) / (lo + 0.05);
}

// The page as shown, or a clip of it (viewport pixels): RGBA bytes of its
// device pixels, width and height in device pixels.
export async function screenPixels(page, clip = null) {
  const png = await page.screenshot(clip ? { clip } : {});
  const shown = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const data = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { width: bitmap.width, height: bitmap.height, rgba: btoa(text) };
  }, png.toString('base64'));
  return { width: shown.width, height: shown.height, data: Buffer.from(shown.rgba, 'base64') };
}

// The colour of one pixel of the rendered page at viewport point (x, y).
export async function screenPixel(page, x, y) {
  const { data } = await screenPixels(page, { x, y, width: 1, height: 1 });
  return [...data.subarray(0, 4)];
}

// The contrast ratio of the first element matching selector: its text
// colour over the background colours of it and its ancestors, composited.
export async function textContrast(page, selector) {
  const { colour, layers } = await page.evaluate((s) => {
    const el = document.querySelector(s);
    const backgrounds = [];
    for (let node = el; node instanceof Element; node = node.parentElement) backgrounds.push(getComputedStyle(node).backgroundColor);
    return { colour: getComputedStyle(el).color, layers: backgrounds };
  }, selector);
  let background = [255, 255, 255, 1];
  for (const layer of layers.reverse()) background = over(parseColour(layer), background);
  return contrastRatio(over(parseColour(colour), background), background);
}

// Whether the element is painted whole and on top: a hit test inside each
// of its corners (clear of a rounded corner's curve) lands on it (pointer events are let through for the
// test, so elements that ignore the pointer are found too).
export async function wholeAndOnTop(page, element) {
  return element.evaluate((el) => {
    const saved = el.style.pointerEvents;
    el.style.pointerEvents = 'auto';
    const r = el.getBoundingClientRect();
    const corners = [
      [r.left + 3, r.top + 3],
      [r.right - 3, r.top + 3],
      [r.left + 3, r.bottom - 3],
      [r.right - 3, r.bottom - 3],
    ];
    const hits = corners.map(([x, y]) => {
      const hit = document.elementFromPoint(x, y);
      return hit === el || el.contains(hit);
    });
    el.style.pointerEvents = saved;
    return hits.every(Boolean);
  });
}

// Every text the user can read whose contrast is below WCAG's 4.5:1 (3:1
// for large text: 24 px, or 18.66 px bold), measured on screen. The
// background is the median of the pixels behind the text's boxes with all
// text made transparent; the text colour is its computed colour at its own
// alpha times its ancestors' opacity, laid over that background. A box
// counts only where a hit test at its centre finds the text's element, so
// text under a pop-up or scrolled out of its list is left out; so is text of
// disabled controls (inactive, as WCAG has it), text under selector `skip`
// and, when `only` is given, text outside it. Returns [{ text, where,
// ratio, colour, background }].
export async function lowContrastTexts(page, { skip = null, only = null } = {}) {
  const everyElementHits = await page.addStyleTag({ content: '* { pointer-events: auto !important; }' });
  const runs = await page.evaluate(
    ([skipSelector, onlySelector]) => {
      const where = (el) => {
        const parts = [];
        for (let node = el; node && node !== document.body && parts.length < 3; node = node.parentElement) {
          parts.unshift(node.tagName.toLowerCase() + (node.classList.length ? '.' + [...node.classList].join('.') : ''));
        }
        return parts.join(' > ');
      };
      const out = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent.trim()) continue;
        const el = node.parentElement;
        if (!el || el.closest('script, style, option, [disabled], [aria-disabled="true"]')) continue;
        if (skipSelector && el.closest(skipSelector)) continue;
        if (onlySelector && !el.closest(onlySelector)) continue;
        const style = getComputedStyle(el);
        if (style.visibility !== 'visible') continue;
        let opacity = 1;
        for (let a = el; a; a = a.parentElement) opacity *= Number(getComputedStyle(a).opacity);
        if (opacity === 0) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const boxes = [...range.getClientRects()]
          .filter((r) => {
            const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return hit !== null && (hit === el || el.contains(hit));
          })
          .map((r) => ({
            left: Math.max(0, Math.floor(r.left)),
            top: Math.max(0, Math.floor(r.top)),
            right: Math.min(innerWidth, Math.ceil(r.right)),
            bottom: Math.min(innerHeight, Math.ceil(r.bottom)),
          }))
          .filter((r) => r.right - r.left >= 1 && r.bottom - r.top >= 1);
        if (!boxes.length) continue;
        const size = parseFloat(style.fontSize);
        const bold = Number(style.fontWeight) >= 700;
        out.push({
          text: node.textContent.trim().slice(0, 40),
          where: where(el),
          colour: style.color,
          opacity,
          large: size >= 24 || (bold && size >= 18.66),
          boxes,
        });
      }
      return out;
    },
    [skip, only],
  );
  await everyElementHits.evaluate((el) => el.remove());

  const hideText = await page.addStyleTag({
    content:
      '*, *::before, *::after, ::placeholder { color: transparent !important; -webkit-text-fill-color: transparent !important; text-shadow: none !important; text-decoration-color: transparent !important; }',
  });
  const shown = await screenPixels(page);
  await hideText.evaluate((el) => el.remove());
  const k = shown.width / (await page.evaluate(() => innerWidth));

  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
  const hex = (c) =>
    '#' +
    c
      .slice(0, 3)
      .map((v) => Math.round(v).toString(16).padStart(2, '0'))
      .join('');
  const low = [];
  for (const run of runs) {
    const channels = [[], [], []];
    for (const b of run.boxes) {
      for (let y = Math.floor(b.top * k); y < Math.floor(b.bottom * k); y++) {
        for (let x = Math.floor(b.left * k); x < Math.floor(b.right * k); x++) {
          const i = 4 * (y * shown.width + x);
          for (let c = 0; c < 3; c++) channels[c].push(shown.data[i + c]);
        }
      }
    }
    const background = channels.map(median);
    const [r, g, b, alpha] = parseColour(run.colour);
    const text = over([r, g, b, alpha * run.opacity], [...background, 1]);
    const ratio = contrastRatio(text, background);
    if (ratio < (run.large ? 3 : 4.5)) {
      low.push({ text: run.text, where: run.where, ratio: Math.round(ratio * 100) / 100, colour: hex(text), background: hex(background) });
    }
  }
  return low;
}

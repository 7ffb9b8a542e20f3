/*
 * Serves a small self-contained site for the web view tests: one HTML page, its script and
 * stylesheet, a generated WAV loop and a system font, each looked up by request path. `provider()`
 * returns a lambda that appends every raw request to the shared `requests` array before answering,
 * so tests can check what the page fetched. `makeWav` builds the loop the page decodes. `answerOf`
 * unwraps the page's "uiState" messages back into the answer object the script built.
 */
#include "TestSite.h"

namespace
{
// The page links its stylesheet and script by relative path, so loading it makes the view request
// both through the provider.
const char* const page = R"html(<!doctype html>
<html><head><meta charset="utf-8">
<link rel="stylesheet" href="assets/site.css">
<script src="assets/site.js"></script>
</head><body><div id="probe">probe</div></body></html>
)html";

// The page shows its background as the product's page does: in the custom
// property the web view keeps for the next first paint.
const char* const style = "html, body { margin: 0; height: 100%; background: var(--quillmere-shell, #ffffff); }\n"
                          "#probe { color: rgb(1, 2, 3); font-family: TestFace, sans-serif; }\n";

// Each listener replies through `answer`, which sends the reply as JSON text inside a "uiState"
// message. On DOMContentLoaded the page reports the probe colour, the font load, the decoded loop
// length and the status for a missing asset, and only then emits "ready".
const char* const script = R"js(
const backend = window.__JUCE__.backend;
const answer = (a) => backend.emitEvent('vxToNative', { type: 'uiState', json: JSON.stringify(a) });
// The tag the bridge puts on this page's messages, seen on the way out.
const handler = window.webkit.messageHandlers.juce;
const post = handler.postMessage.bind(handler);
let ownTag = null;
handler.postMessage = (m) => { ownTag = m.view; post(m); };
backend.addEventListener('vxTest', (p) => answer({ kind: 'echo', n: p.n + 1, text: p.text }));
backend.addEventListener('vxStore', (p) => { localStorage.setItem(p.key, p.value); answer({ kind: 'stored', value: localStorage.getItem(p.key) }); });
backend.addEventListener('vxRead', (p) => answer({ kind: 'read', value: localStorage.getItem(p.key) }));
backend.addEventListener('vxGo', (p) => { location.href = p.url; });
backend.addEventListener('vxFetch', async (p) => {
  const r = await fetch(p.url);
  answer({ kind: 'fetched', status: r.status, type: r.headers.get('Content-Type'), text: await r.text() });
});
backend.addEventListener('vxDroppedFile', async (p) => {
  const first = await fetch(p.url);
  const bytes = (await first.arrayBuffer()).byteLength;
  const again = await fetch(p.url);
  answer({ kind: 'dropped', name: p.name, bytes, status: first.status, type: first.headers.get('Content-Type'), againStatus: again.status });
});
backend.addEventListener('vxLoopError', (p) => answer({ kind: 'loopError', name: p.name, reason: p.reason }));
let frameCount = 0;
backend.addEventListener('quillmereFrame', () => { ++frameCount; });
let restored = null;
backend.addEventListener('vxRestore', (p) => { restored = p.uiState; });
backend.addEventListener('vxCount', () => answer({ kind: 'count', frames: frameCount, hidden: document.hidden, restored }));
backend.addEventListener('vxBig', (p) => {
  answer({ kind: 'big', text: 'x'.repeat(p.bytes) });
  answer({ kind: 'afterBig' });
});
backend.addEventListener('vxFlood', (p) => {
  for (let i = 0; i < p.count; ++i) {
    const grown = p.message.grow ? { width: 900 + (i % 1500), height: 598 + (i % 900) } : {};
    backend.emitEvent('vxToNative', Object.assign({ i }, p.message, grown));
  }
  answer({ kind: 'flooded', count: p.count });
});
backend.addEventListener('vxSkin', (p) => {
  document.documentElement.style.setProperty('--quillmere-shell', p.colour);
  answer({ kind: 'skinned', colour: p.colour });
});
backend.addEventListener('vxDeep', (p) => {
  const deep = '['.repeat(p.depth) + ']'.repeat(p.depth);
  post({ view: ownTag, text: '{"eventId":"vxToNative","payload":' + deep + '}' });
  // A page may speak only for its own view.
  const forged = JSON.stringify({ eventId: 'vxToNative', payload: { type: 'uiState', json: '{"kind":"forged"}' } });
  post({ view: 'ab' + String(ownTag).slice(2), text: forged });
  post({ view: '', text: forged });
  post(forged);
  answer({ kind: 'deepSent', depth: p.depth });
});
window.addEventListener('DOMContentLoaded', async () => {
  const report = { kind: 'loaded', path: location.pathname };
  report.color = getComputedStyle(document.getElementById('probe')).color;
  try { const face = new FontFace('TestFace', 'url(fonts/test.ttf)'); await face.load(); report.font = face.status; }
  catch (e) { report.font = 'error ' + e; }
  try {
    const r = await fetch('loops/loop.wav');
    report.loopType = r.headers.get('Content-Type');
    const audio = await new OfflineAudioContext(1, 1, 44100).decodeAudioData(await r.arrayBuffer());
    report.loopFrames = audio.length;
  } catch (e) { report.loopError = String(e); }
  try { report.missingStatus = (await fetch('assets/missing.js')).status; } catch (e) { report.missingStatus = 'threw'; }
  answer(report);
  backend.emitEvent('vxToNative', { type: 'ready' });
});
)js";

// Copies the characters without the terminating null, so the body length equals `strlen(text)`.
WebResource textResource (const char* text, const char* mime)
{
    WebResource r;
    r.mimeType = mime;
    const auto size = std::strlen (text);
    r.data.resize (size);
    std::memcpy (r.data.data(), text, size);
    return r;
}

WebResource blobResource (const juce::MemoryBlock& block, const char* mime)
{
    WebResource r;
    r.mimeType = mime;
    r.data.resize (block.getSize());
    std::memcpy (r.data.data(), block.getData(), block.getSize());
    return r;
}
} // namespace

TestSite::TestSite() = default;

WebResourceProvider TestSite::provider()
{
    // The lambda holds its own `shared_ptr` to the array, so it keeps recording after this
    // `TestSite` is gone, and everything it records stays visible through `requests`.
    auto seen = requests;

    return [seen] (const juce::String& request) -> std::optional<WebResource> {
        seen->add (request);
        // The query is cut off and leading slashes are trimmed. For example, "/assets/site.js?v=1"
        // becomes "assets/site.js", and the root "/" becomes empty, which serves the page.
        const auto path = request.upToFirstOccurrenceOf ("?", false, false).trimCharactersAtStart ("/");

        if (path.isEmpty() || path == "plugin.html" || path == "other.html")
            return textResource (page, "text/html");
        if (path == "assets/site.js")
            return textResource (script, "text/javascript");
        if (path == "assets/site.css")
            return textResource (style, "text/css");
        if (path == "loops/loop.wav")
            return blobResource (makeWav (4410, 44100), "audio/wav");

        // If the font file cannot be read, this falls through to `nullopt`, and the page's
        // `FontFace` load fails instead of loading.
        if (path == "fonts/test.ttf")
        {
            juce::MemoryBlock font;
            if (juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (font))
                return blobResource (font, "font/ttf");
        }

        // Unknown paths give no resource; the end-to-end test expects the page to see status 404
        // for these.
        return std::nullopt;
    };
}

juce::MemoryBlock makeWav (int frames, int sampleRate)
{
    juce::MemoryOutputStream out;
    // Mono 16-bit audio takes 2 bytes per frame. For example, 4410 frames give 8820 data bytes and
    // a RIFF size of 36 + 8820 = 8856.
    const auto dataBytes = juce::uint32 (frames * 2);
    out.write ("RIFF", 4);
    out.writeInt (int (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    // The fmt chunk holds a size of 16, format 1 (PCM), 1 channel, the sample rate, a byte rate of
    // rate × 2, a block align of 2 and 16 bits per sample. `MemoryOutputStream` writes these
    // little-endian, as WAV requires.
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (int (dataBytes));

    // A sine with amplitude 8000 stays well inside the 16-bit range of ±32767.
    for (int i = 0; i < frames; ++i)
        out.writeShort (short (8000.0 * std::sin (i * 0.05)));

    return out.getMemoryBlock();
}

juce::var answerOf (const juce::var& message)
{
    // Messages of any other type give a void `var`. The Harness then records the raw message
    // instead, which is how "ready" is seen.
    if (message.getProperty ("type", {}).toString() != "uiState")
        return {};

    return juce::JSON::parse (message.getProperty ("json", {}).toString());
}

/*
 * Routes page messages by type to handlers that drive the processor, presets and loop decoder, and
 * sends frames, restores, preset lists and loop notices back through the editor link. onReady
 * resets what the page is assumed to hold before its first frame. Any emit can fail while the web
 * view cannot take it, so a pending restore or re-flagged parameters carry the lost data to a
 * later try.
 */
#include "PageBridge.h"

#include "PageMessageFields.h"
#include "PageProtocol.h"
#include "UserPresets.h"
#include "WavLoop.h"
#include "editor/webview/FieldLog.h"

#include <cmath>

const juce::Identifier PageBridge::frameEvent { pageProtocol::frameEvent };
const juce::Identifier PageBridge::restoreEvent { pageProtocol::restoreEvent };
const juce::Identifier PageBridge::presetsEvent { pageProtocol::presetsEvent };
const juce::Identifier PageBridge::loopErrorEvent { pageProtocol::loopErrorEvent };
const juce::Identifier PageBridge::presetResultEvent { pageProtocol::presetResultEvent };
const char* const PageBridge::noAudioOutputText = "No audio output is open: choose one in Audio/MIDI Settings";

// Tried in this order; the type must match exactly.
const PageBridge::Handler PageBridge::handlers[] = {
    { pageProtocol::type::ready, &PageBridge::onReady },
    { pageProtocol::type::params, &PageBridge::onParams },
    { pageProtocol::type::loop, &PageBridge::onLoop },
    { pageProtocol::type::play, &PageBridge::onPlay },
    { pageProtocol::type::stop, &PageBridge::onStop },
    { pageProtocol::type::uiState, &PageBridge::onUiState },
    { pageProtocol::type::hostParam, &PageBridge::onHostParam },
    { pageProtocol::type::presetSave, &PageBridge::onPresetSave },
    { pageProtocol::type::presetDelete, &PageBridge::onPresetDelete },
    { pageProtocol::type::presetReveal, &PageBridge::onPresetReveal },
    { pageProtocol::type::bypass, &PageBridge::onBypass },
    { pageProtocol::type::hostKey, &PageBridge::onHostKey },
    { pageProtocol::type::openExternal, &PageBridge::onOpenExternal },
    { pageProtocol::type::resizeEditor, &PageBridge::onResizeEditor },
};

namespace
{
juce::var restorePayload (const juce::String& text)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("uiState", text);
    return juce::var (payload);
}

// A window size from the page: limited before it ever becomes an int.
int clampedSize (double requested, int minimum, int maximum)
{
    // The double is clamped before the cast, so 1e12 against a maximum of 16384 becomes 16384.
    return (int) juce::jlimit ((double) minimum, (double) maximum, requested);
}
} // namespace

PageBridge::PageBridge (BridgeProcessor p, BridgeEditor e, juce::File folder)
    : processor (std::move (p)), editor (std::move (e)), presets (std::move (folder))
{
}

void PageBridge::handlePageMessage (const juce::var& message)
{
    const auto type = readText (message, "type");
    for (const auto& handler : handlers)
    {
        if (type == handler.type)
        {
            (this->*handler.run) (message);
            return;
        }
    }
    // An unknown type is ignored, and at most 64 characters of it are logged.
    fieldLog ("refused page message of type \"" + type.substring (0, 64) + "\"");
}

juce::StringArray PageBridge::handledTypes()
{
    // Built from the same table handlePageMessage walks, in table order.
    juce::StringArray types;
    for (const auto& handler : handlers)
        types.add (handler.type);
    return types;
}

void PageBridge::onReady (const juce::var&)
{
    // A ready page resets what the bridge assumes it holds: the ui-state version, a pending
    // restore and the fallback panel.
    pageReady = true;
    lastUiStateVersion = processor.uiStateVersion();
    uiState = processor.getUiState();
    restorePending = false;
    editor.removeFallback();

    sendPresetList();
    // An empty state sends no restore. A failed emit leaves restorePending set, so
    // sendRestoreIfMoved tries again.
    if (uiState.isNotEmpty())
        restorePending = ! editor.emit (restoreEvent, restorePayload (uiState));

    // Every parameter is flagged and the pacer reset, so the first frame carries all values
    // whatever it holds.
    processor.markAllParametersChanged();
    pacer.reset();
    sendFrame();
}

void PageBridge::onParams (const juce::var& message)
{
    ParamValueSet set;
    if (auto* p = findKey (message, "p"))
    {
        if (auto* object = p->getDynamicObject())
        {
            for (const auto& entry : object->getProperties())
            {
                const int index = findParameterIndex (entry.name.toString().toRawUTF8());
                double value = 0.0;
                // Unknown names, indexes outside 0..parameterCount-1 and non-finite values are
                // skipped.
                if (index < 0 || index >= parameterCount || ! toFiniteDouble (entry.value, value))
                    continue;
                set.values[index] = value;
                set.isSet[index] = true;
            }
        }
    }
    // The set is pushed even when "p" is missing or holds nothing usable.
    processor.pushUiValues (set);
}

void PageBridge::onLoop (const juce::var& message)
{
    // The file is decoded off this thread (the text is shared, not copied)
    // and goes from the decoder's thread straight to its preparation; the
    // page hears back on this thread.
    const auto name = readText (message, "name");
    const double bpm = readNumber (message, "bpm", 0.0);
    // The first callback runs on the decoder's thread and hands decoded audio to the processor.
    // The second reports the status.
    loopDecoder.decode (readText (message, "base64"),
                        { [this, name, bpm] (LoopDecoder::Result& result) {
                             if (result.status == WavStatus::ok)
                                 processor.setLoopSource (std::move (result.audio), result.rate, name, bpm);
                         },
                          [this, name] (const LoopDecoder::Result& result) { loopDecoded (name, result.status); } });
}

void PageBridge::loopDecoded (const juce::String& name, WavStatus status)
{
    if (status == WavStatus::ok)
    {
        sendLoopNotice();
        return;
    }

    // The previous loop stays; the page learns why this one did not load.
    const auto reason = describeWavStatus (status);
    // At most 200 characters of the name are logged.
    fieldLog ("refused loop file \"" + name.substring (0, 200) + "\": " + reason);
    emitLoopError (name, reason, false);
}

void PageBridge::sendLoopNotice()
{
    juce::String name, reason;
    bool loaded = false;
    // takeLoopNotice is asked only when it is bound and an event could reach the page.
    if (processor.takeLoopNotice != nullptr && editor.canEmit() && processor.takeLoopNotice (name, reason, loaded))
        emitLoopError (name, reason, loaded);
}

void PageBridge::emitLoopError (const juce::String& name, const juce::String& reason, bool loaded)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("name", name);
    payload->setProperty ("reason", reason);
    payload->setProperty ("loaded", loaded);
    editor.emit (loopErrorEvent, juce::var (payload));
}

void PageBridge::onPlay (const juce::var&)
{
    // Nothing would be heard: the audition stays off, the page says why and
    // the program offers its audio settings, once: a window that opened at
    // every press of Play would pile up.
    if (audioOutput.isOpen != nullptr && ! audioOutput.isOpen())
    {
        emitLoopError ({}, noAudioOutputText, true);
        // Settings are offered once per spell without output. The flag is cleared by a successful
        // Play or by a frame that finds the output open.
        if (audioOutput.offerSettings != nullptr && ! audioSettingsOffered)
            audioOutput.offerSettings();
        audioSettingsOffered = true;
        return;
    }
    audioSettingsOffered = false;
    processor.setLoopPlaying (true);
}

void PageBridge::onStop (const juce::var&)
{
    processor.setLoopPlaying (false);
}

void PageBridge::onUiState (const juce::var& message)
{
    processor.setUiState (readText (message, "json"));
}

void PageBridge::onHostParam (const juce::var& message)
{
    // A value needs a known id and a finite number, and it is clamped to 0..1, so 1.5 becomes 1.0.
    auto setFromPage = [this] (const juce::String& id, const juce::var& value) {
        double v = 0.0;
        const int index = processor.findHostParameterIndex (id);
        if (index < 0 || ! toFiniteDouble (value, v))
            return;
        processor.setParameterFromUi (index, (float) juce::jlimit (0.0, 1.0, v));
    };

    // A "values" object sets several parameters at once. Otherwise one comes from "t" and "v", and
    // a missing "v" sets 0.
    if (auto* values = findKey (message, "values"))
    {
        if (auto* object = values->getDynamicObject())
        {
            for (const auto& entry : object->getProperties())
                setFromPage (entry.name.toString(), entry.value);
            return;
        }
    }

    const auto* v = findKey (message, "v");
    setFromPage (readText (message, "t"), v != nullptr ? *v : juce::var (0.0));
}

void PageBridge::onPresetSave (const juce::var& message)
{
    const auto name = readText (message, "name");
    // A missing json saves "{}".
    answerPresetChange (pageProtocol::type::presetSave, name, presets.save (name, readText (message, "json", "{}")));
}

void PageBridge::onPresetDelete (const juce::var& message)
{
    const auto name = readText (message, "name");
    answerPresetChange (pageProtocol::type::presetDelete, name, presets.remove (name));
}

// The folder as it now is, then what this request did: the page has its new
// list by the time it learns the outcome.
void PageBridge::answerPresetChange (const char* action, const juce::String& name, const PresetChange& change)
{
    sendPresetList();
    editor.emit (presetResultEvent, presetResultPayload (action, name, change));
}

void PageBridge::onPresetReveal (const juce::var&)
{
    presets.reveal();
}

void PageBridge::onBypass (const juce::var& message)
{
    processor.setPageBypass (readBool (message, "on", false));
}

void PageBridge::onHostKey (const juce::var& message)
{
    editor.forwardHostKey (readHostKeyReport (message));
}

void PageBridge::onOpenExternal (const juce::var& message)
{
    const auto url = readText (message, "url");
    // Only the scheme is checked here; the openUrl bound by bindEditor checks the rest of the
    // address.
    if (url.startsWith ("https://"))
        editor.openUrl (url);
    else
        fieldLog ("refused to open \"" + url.substring (0, 200) + "\": not https");
}

void PageBridge::onResizeEditor (const juce::var& message)
{
    const auto current = editor.getBounds();
    const double w = readNumber (message, "width", current.getWidth());
    const double h = readNumber (message, "height", current.getHeight());

    // Without limits an absurd request still may not overflow an int.
    int minW = 1, minH = 1, maxW = 16384, maxH = 16384;
    // A constrainer's limits replace the 1..16384 defaults.
    if (auto* limits = editor.getConstrainer())
    {
        minW = limits->getMinimumWidth();
        maxW = limits->getMaximumWidth();
        minH = limits->getMinimumHeight();
        maxH = limits->getMaximumHeight();
    }

    const int width = clampedSize (w, minW, maxW);
    const int height = clampedSize (h, minH, maxH);
    // An unchanged size causes no setSize call.
    if (width != current.getWidth() || height != current.getHeight())
        editor.setSize (width, height);
}

void PageBridge::dropControllerEvents()
{
    if (processor.dropControllerEvents != nullptr)
        processor.dropControllerEvents();
}

void PageBridge::sendFrame()
{
    if (! editor.canEmit())
    {
        // While nothing can reach the page, controller events are dropped instead of being kept.
        dropControllerEvents();
        return;
    }

    sendLoopNotice();

    bool fresh = false;
    const auto meters = processor.readMeters (fresh);

    changes.clear();
    // Each parameter's host change is taken once per frame, and `changes` is reused across frames.
    for (int index = 0; index < parameterCount; ++index)
    {
        float value = 0.0f;
        if (processor.takeHostChange (index, value))
            changes.push_back ({ index, value });
    }

    // Sized once: taking never allocates after the first frame.
    controllers.resize (MidiControllers::capacity);
    const int taken = processor.takeControllerEvents != nullptr
                          ? processor.takeControllerEvents (controllers.data(), (int) controllers.size())
                          : 0;
    // A negative count from the callback leaves the list empty.
    controllers.resize ((size_t) juce::jmax (0, taken));

    auto status = processor.frameStatus();
    // Without a MIDI watch, the page is told that input is on.
    status.midiInput = midiInputOpen == nullptr || midiInputOpen();
    // The page is shown the shared text's pointer, and the pacer compares that pointer to spot a
    // change.
    if (audioOutput.isOpen != nullptr && ! audioOutput.isOpen())
        status.noAudioOutput = noAudioOutputText;
    else
        audioSettingsOffered = false;
    if (editor.screenRoom != nullptr)
    {
        // room.x and room.y carry the width and the height.
        const auto room = editor.screenRoom();
        status.roomWidth = room.x;
        status.roomHeight = room.y;
    }

    const double nowMs = clock();
    // New parameter or controller values make the frame news, which the pacer sends at once.
    const bool news = ! changes.empty() || ! controllers.empty();
    // The pacer decides before the scope is copied and the frame built, so a skipped frame costs
    // no encoding.
    if (! pacer.shouldSend (summariseFrame (fresh, meters, status, nowMs, news), nowMs))
        return;

    processor.copyScope (scopeLeft, scopeRight);
    const auto scope = encodeScope (scopeLeft, scopeRight, scopeBytes);
    const auto frame = buildPageFrame (fresh, meters, scope, status, nowMs, changes, controllers);

    // The changes were taken: if the page did not get them, flag every value
    // again so the next frame carries the latest of each.
    const auto& emitFrame = editor.emitFrame ? editor.emitFrame : editor.emit;
    if (! emitFrame (frameEvent, frame))
    {
        // A lost frame resets the pacer, so the next frame is sent whatever it holds.
        pacer.reset();
        if (! changes.empty())
            processor.markAllParametersChanged();
    }
}

void PageBridge::sendRestoreIfMoved()
{
    const int version = processor.uiStateVersion();
    // Returns early when neither the version moved nor a restore is pending. When the page cannot
    // take an event, nothing is recorded, so the next call tries again.
    if (version == lastUiStateVersion && ! restorePending)
        return;
    if (! editor.canEmit())
        return;

    lastUiStateVersion = version;
    uiState = processor.getUiState();
    restorePending = ! editor.emit (restoreEvent, restorePayload (uiState));
}

void PageBridge::sendPresetList()
{
    // Sent after each preset change and on ready, so the page's list follows the folder.
    editor.emit (presetsEvent, presetListPayload (presets.list()));
}

#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Writes the settings file on a thread of its own, so a slow disk never holds
// the message thread. A text posted replaces one not yet written; each is
// written whole through writeFileChecked, so the file holds either the old
// or the new text, never part of one.
class SettingsWriter
{
public:
    // Removes the temporary files a write cut off by a crash left beside the
    // file (those untouched for staleAfterMs; a newer one may be another
    // instance's write under way).
    explicit SettingsWriter (juce::File file, int staleAfterMs = 60000);
    // Writes what was posted and not yet written, then stops.
    ~SettingsWriter();

    void post (std::string text);

    // Writes the text on the calling thread, after any write under way and
    // in place of any text posted; true when it is on the disk.
    bool writeNow (const std::string& text);

    // Failed writes so far (a full disk, a folder that cannot be written).
    int failures() const;

    const juce::File file;

private:
    void run();
    bool write (const std::string& text);

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::string> pending;
    bool stopping = false;
    int failed = 0;
    std::mutex writing; // one write at a time
    std::thread thread;
};

#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Writes the settings file on a thread of its own, so neither a slow disk nor
// the text of a large state holds the message thread. A snapshot posted
// replaces one not yet written; each is written whole through
// writeFileChecked, so the file holds either the old or the new text, never
// part of one. A symbolic link is written through (the file it names takes
// the text and stays linked), the file keeps its permissions, and a file
// that may not be written is left alone.
class SettingsWriter
{
public:
    // Removes the temporary files a write cut off by a crash left beside the
    // file (those untouched for staleAfterMs; a newer one may be another
    // instance's write under way).
    explicit SettingsWriter (juce::File file, int staleAfterMs = 60000);
    // Writes what was posted and not yet written, then stops.
    ~SettingsWriter();

    // The settings' values, and the plug-in's state, which goes in as
    // "filterState" in its text form (none: the values' own).
    struct Snapshot
    {
        juce::StringPairArray values;
        juce::MemoryBlock state;
    };

    void post (Snapshot snapshot);

    // Writes on the calling thread, after any write under way and in place
    // of any snapshot posted; true when it is on the disk.
    bool writeNow (const Snapshot& snapshot);

    // The file's text for a snapshot.
    static std::string textOf (const Snapshot& snapshot);

    // Failed writes so far (a full disk, a folder that cannot be written, a
    // read-only file).
    int failures() const;

    // The file a write replaces: `file`, or the one its symbolic links name.
    juce::File writtenFile() const;

    // The file exists and may not be written (by its permissions, or the
    // user's): nothing is written to it.
    bool readOnly() const;

    const juce::File file;

private:
    void run();
    bool write (const Snapshot& snapshot);

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::optional<Snapshot> pending;
    bool stopping = false;
    int failed = 0;
    std::mutex writing; // one write at a time
    std::thread thread;
};

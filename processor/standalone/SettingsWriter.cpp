/*
 * Owns one thread that sleeps until a snapshot is pending or the writer is stopping, then writes
 * the latest snapshot through writeFileChecked. mutex guards pending, stopping and failed. writing
 * keeps whole writes one at a time between that thread and writeNow, which writes on the caller's
 * thread. Both take writing before mutex, so they cannot deadlock. The destructor sets stopping
 * and joins the thread once anything pending is written.
 */
#include "processor/standalone/SettingsWriter.h"

#include "editor/bridge/CheckedFileWrite.h"
#include "processor/standalone/SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

// thread is the last member declared, so mutex, wake and pending exist before run starts.
SettingsWriter::SettingsWriter (juce::File f, int staleAfterMs) : file (std::move (f)), thread ([this] { run(); })
{
    // The names writeFileChecked gives its temporary files, beside the file written.
    const auto written = writtenFile();
    // For "a.settings" the pattern is ".a_temp*.settings".
    const auto pattern = "." + written.getFileNameWithoutExtension() + "_temp*" + written.getFileExtension();
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (staleAfterMs);
    for (const auto& left : written.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern))
        if (left.getLastModificationTime() < staleBefore)
            left.deleteFile();
}

SettingsWriter::~SettingsWriter()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Set under the mutex so the waiting thread's predicate cannot miss it.
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void SettingsWriter::post (Snapshot snapshot)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        // A snapshot not yet written is simply replaced.
        pending = std::move (snapshot);
    }
    wake.notify_all();
}

bool SettingsWriter::writeNow (const Snapshot& snapshot)
{
    std::lock_guard<std::mutex> one (writing);
    {
        std::lock_guard<std::mutex> lock (mutex);
        // The posted snapshot is dropped because the one passed in is at least as new.
        pending.reset();
    }
    return write (snapshot);
}

std::string SettingsWriter::textOf (const Snapshot& snapshot)
{
    if (snapshot.state.isEmpty())
        return SettingsFile::textOf (snapshot.values);
    auto values = snapshot.values;
    // The state goes in base64 under stateKey, replacing any value the set already held there.
    values.set (SettingsFile::stateKey.toString(), snapshot.state.toBase64Encoding());
    return SettingsFile::textOf (values);
}

int SettingsWriter::failures() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return failed;
}

juce::File SettingsWriter::writtenFile() const
{
    // As the kernel follows links, up to its own limit of hops.
    auto target = file;
    // A loop of links stops after 40 hops and returns the last file reached.
    for (int hops = 0; hops < 40 && target.isSymbolicLink(); ++hops)
        target = target.getLinkedTarget();
    return target;
}

bool SettingsWriter::readOnly() const
{
    const auto path = writtenFile().getFullPathName();
    struct stat st
    {};
    if (::stat (path.toRawUTF8(), &st) != 0)
        return false;
    // Write permission for nobody counts too: the superuser passes access().
    return (st.st_mode & 0222) == 0 || ::access (path.toRawUTF8(), W_OK) != 0;
}

bool SettingsWriter::write (const Snapshot& snapshot)
{
    const auto target = writtenFile();
    const auto text = textOf (snapshot);
    // Checked in order (read-only, then the folder, then the write), and any failure counts once
    // in failed.
    const bool ok = ! readOnly() && target.getParentDirectory().createDirectory()
                    && writeFileChecked (target, text.data(), text.size());
    if (! ok)
    {
        std::lock_guard<std::mutex> lock (mutex);
        ++failed;
    }
    return ok;
}

void SettingsWriter::run()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return stopping || pending.has_value(); });
            // Reached only when stopping; a pending snapshot is still written first, which is how
            // the destructor flushes.
            if (! pending.has_value())
                return;
        }

        // A text is taken only under the write lock, so a writeNow meanwhile
        // either takes its place or is written after it.
        std::lock_guard<std::mutex> one (writing);
        std::optional<Snapshot> snapshot;
        {
            std::lock_guard<std::mutex> lock (mutex);
            // pending may already be empty if writeNow reset it while this thread waited for
            // writing.
            snapshot.swap (pending);
        }
        if (snapshot.has_value())
            write (*snapshot);
    }
}

#include "processor/standalone/SettingsWriter.h"

#include "editor/bridge/CheckedFileWrite.h"
#include "processor/standalone/SettingsFile.h"

SettingsWriter::SettingsWriter (juce::File f, int staleAfterMs) : file (std::move (f)), thread ([this] { run(); })
{
    // The names writeFileChecked gives its temporary files.
    const auto pattern = "." + file.getFileNameWithoutExtension() + "_temp*" + file.getFileExtension();
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (staleAfterMs);
    for (const auto& left : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern))
        if (left.getLastModificationTime() < staleBefore)
            left.deleteFile();
}

SettingsWriter::~SettingsWriter()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void SettingsWriter::post (Snapshot snapshot)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        pending = std::move (snapshot);
    }
    wake.notify_all();
}

bool SettingsWriter::writeNow (const Snapshot& snapshot)
{
    std::lock_guard<std::mutex> one (writing);
    {
        std::lock_guard<std::mutex> lock (mutex);
        pending.reset();
    }
    return write (snapshot);
}

std::string SettingsWriter::textOf (const Snapshot& snapshot)
{
    if (snapshot.state.isEmpty())
        return SettingsFile::textOf (snapshot.values);
    auto values = snapshot.values;
    values.set (SettingsFile::stateKey.toString(), snapshot.state.toBase64Encoding());
    return SettingsFile::textOf (values);
}

int SettingsWriter::failures() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return failed;
}

bool SettingsWriter::write (const Snapshot& snapshot)
{
    const auto text = textOf (snapshot);
    const bool ok = file.getParentDirectory().createDirectory() && writeFileChecked (file, text.data(), text.size());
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
            if (! pending.has_value())
                return;
        }

        // A text is taken only under the write lock, so a writeNow meanwhile
        // either takes its place or is written after it.
        std::lock_guard<std::mutex> one (writing);
        std::optional<Snapshot> snapshot;
        {
            std::lock_guard<std::mutex> lock (mutex);
            snapshot.swap (pending);
        }
        if (snapshot.has_value())
            write (*snapshot);
    }
}

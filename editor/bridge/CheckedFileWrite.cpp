/*
 * Replaces a file through an O_EXCL sibling temporary that is written in full, synced, checked by
 * size and content, closed, then renamed over the target. Any failed step unlinks the temporary
 * and leaves the target as it was.
 */
#include "CheckedFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
bool writeAll (int fd, const char* data, size_t size)
{
    // Short writes resume where the last one stopped, and EINTR retries. A zero or failed write
    // ends with false.
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t> (n);
    }
    return true;
}

bool holdsExactly (int fd, const char* data, size_t size)
{
    struct stat st
    {};
    // A size other than the buffer's fails at once, before any bytes are compared.
    if (::fstat (fd, &st) != 0 || static_cast<juce::uint64> (st.st_size) != size)
        return false;

    char buffer[16384];
    for (size_t done = 0; done < size;)
    {
        // pread at the running offset compares chunks of at most 16 KiB without moving the file
        // position.
        const auto n = ::pread (fd, buffer, std::min (sizeof buffer, size - done), static_cast<off_t> (done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || std::memcmp (buffer, data + done, static_cast<size_t> (n)) != 0)
            return false;
        done += static_cast<size_t> (n);
    }
    return true;
}

// A fresh name that no other writer holds (O_EXCL), or -1.
int createTemporary (const juce::File& target, juce::File& temporary)
{
    auto& random = juce::Random::getSystemRandom();
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        // Each attempt draws a new random hex suffix. Only EEXIST retries, up to 16 times, and any
        // other open error returns -1 at once.
        temporary = target.getSiblingFile ("." + target.getFileNameWithoutExtension() + "_temp"
                                           + juce::String::toHexString (random.nextInt()) + target.getFileExtension());
        const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

bool writeFileChecked (const juce::File& target, const void* data, size_t size)
{
    juce::File temporary;
    const int fd = createTemporary (target, temporary);
    if (fd < 0)
        return false;

    struct stat st
    {};
    // An existing regular target lends its permission bits, so the file renamed over it keeps
    // them.
    if (::stat (target.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode))
        ::fchmod (fd, st.st_mode & 07777);

    const auto* bytes = static_cast<const char*> (data);
    bool ok = writeAll (fd, bytes, size) && ::fsync (fd) == 0 && holdsExactly (fd, bytes, size);
    // Some file systems report a failed write only when the file is closed.
    ok = ::close (fd) == 0 && ok;
    ok = ok && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
        ::unlink (temporary.getFullPathName().toRawUTF8());
    return ok;
}

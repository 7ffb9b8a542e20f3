/*
 * Checks https addresses character by character and hands them, or existing folders, to xdg-open.
 * xdg-open is started through a double fork and execve, with no shell in between. Input is
 * validated before startDetached, so a rejected address or a missing folder never reaches a fork.
 */
#include "ExternalOpener.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace
{
constexpr int maxAddressLength = 2048;

// Only ASCII letters, digits, hyphens and dots pass, so an authority with user info ('@') or
// spaces is rejected.
bool isHostChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Unreserved and reserved characters of an address; '%' is checked apart.
bool isAddressChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c > 0 && c < 128 && std::strchr ("-._~:/?#[]@!$&'()*+,;=", (int) c) != nullptr);
}

// xdg-open on PATH (or the usual places when PATH is unset).
std::string findOpener()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        // Relative PATH entries are skipped, so nothing in the current directory is run.
        if (! juce::File::isAbsolutePath (dir))
            continue;

        const auto candidate = juce::File (dir).getChildFile ("xdg-open");

        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }

    return {};
}

// Starts the opener detached: a first child starts it and ends at once, so
// it belongs to init and never becomes a zombie of the host, however long
// the browser it starts runs. Only async-signal-safe calls after fork.
bool startDetached (const std::string& target)
{
    const auto opener = findOpener();

    if (opener.empty())
        return false;

    // argv needs mutable char pointers, so the target is copied into a string owned by this call.
    std::string argument = target;
    std::vector<char*> argv { const_cast<char*> (opener.c_str()), argument.data(), nullptr };

    const pid_t child = ::fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        // The grandchild runs the opener. The first child exits with 0 at once, so the waitpid
        // below returns promptly.
        if (::fork() == 0)
        {
            ::setsid();
            // Nothing of the host's descriptors beyond the standard three.
            ::syscall (SYS_close_range, 3u, ~0u, 0u);
            ::execve (argv[0], argv.data(), environ);
            ::_exit (127);
        }

        ::_exit (0);
    }

    int status = 0;
    // waitpid retries on EINTR, and the call returns true only when the first child exited
    // normally with status 0.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

bool isOpenableHttpsAddress (const juce::String& url)
{
    if (! url.startsWith ("https://") || url.length() > maxAddressLength)
        return false;

    const auto rest = url.substring (8);
    const int hostEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = hostEnd < 0 ? rest : rest.substring (0, hostEnd);
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);

    if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-'))
        return false;

    for (auto c : host)
        if (! isHostChar (c))
            return false;

    // A colon needs 1 to 5 digits after it, so "host:" and "host:80x" both fail.
    if (authority.containsChar (':') && (port.isEmpty() || ! port.containsOnly ("0123456789") || port.length() > 5))
        return false;

    const auto tail = hostEnd < 0 ? juce::String() : rest.substring (hostEnd);

    for (int i = 0; i < tail.length(); ++i)
    {
        const auto c = tail[i];

        // A '%' needs two hex digits after it and skips past them: %2F passes, while a trailing %2
        // fails.
        if (c == '%')
        {
            if (i + 2 >= tail.length() || juce::CharacterFunctions::getHexDigitValue (tail[i + 1]) < 0
                || juce::CharacterFunctions::getHexDigitValue (tail[i + 2]) < 0)
                return false;
            i += 2;
            continue;
        }

        if (! isAddressChar (c))
            return false;
    }

    return true;
}

bool openHttpsAddress (const juce::String& url)
{
    return isOpenableHttpsAddress (url) && startDetached (url.toStdString());
}

bool openFolder (const juce::File& folder)
{
    return folder.isDirectory() && startDetached (folder.getFullPathName().toStdString());
}

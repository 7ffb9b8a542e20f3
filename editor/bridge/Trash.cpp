/*
 * Moves a path to the trash through GIO's g_file_trash and reports only whether that worked; any
 * GError is freed unread.
 */
#include "Trash.h"

#include <gio/gio.h>

bool moveFileToTrash (const juce::File& file)
{
    return moveFileToTrash (file.getFullPathName().toStdString());
}

bool moveFileToTrash (const std::string& path)
{
    GFile* gfile = g_file_new_for_path (path.c_str());
    GError* error = nullptr;
    const bool ok = g_file_trash (gfile, nullptr, &error) != FALSE;
    if (error != nullptr)
        g_error_free (error);
    g_object_unref (gfile);
    return ok;
}

#include "Trash.h"

#include <gio/gio.h>

bool moveFileToTrash (const juce::File& file)
{
    GFile* gfile = g_file_new_for_path (file.getFullPathName().toRawUTF8());
    GError* error = nullptr;
    const bool ok = g_file_trash (gfile, nullptr, &error) != FALSE;
    if (error != nullptr)
        g_error_free (error);
    g_object_unref (gfile);
    return ok;
}

/*
 * Removes SUIL_MODULE_DIR from the environment, but only when it is set and empty.
 */
#include "processor/lv2/HostEnvironment.h"

#include <cstdlib>

void forgetEmptySuilModuleDir()
{
    if (const char* folder = std::getenv ("SUIL_MODULE_DIR"); folder != nullptr && *folder == '\0')
        ::unsetenv ("SUIL_MODULE_DIR");
}

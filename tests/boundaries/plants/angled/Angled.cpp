#include <processor/QuillmereProcessor.h>

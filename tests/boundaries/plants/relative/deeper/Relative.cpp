#include "../../processor/StateText.h"

// A foundation header that reaches up into the shared logic.
#include "Common/Config.h"

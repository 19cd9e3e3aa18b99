// An adapter that reaches into the logic and sideways into the Qt adapters.
#include "Agent/InputController.h"
#include "Platform/Qt/QtMainQueue.h"
#include "Platform/Linux/Files/XdgFiles.h"

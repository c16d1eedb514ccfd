#include "Dialog.h"
#include "CentreResources.h"

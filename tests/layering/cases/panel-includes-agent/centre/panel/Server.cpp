#include "Door.h"
#include "Agent.h"

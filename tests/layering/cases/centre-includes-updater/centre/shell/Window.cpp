#include "Window.h"
#include "IspSession.h"

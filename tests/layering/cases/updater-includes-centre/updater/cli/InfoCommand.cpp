#include <QString>

#include "centre/box/BoxTypes.h"

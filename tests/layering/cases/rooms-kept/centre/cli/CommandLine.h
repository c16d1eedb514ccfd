#pragma once
#include "Profile.h"

#pragma once
#include "platform/hid/HidDevice.h"
#include "../cli/CommandLine.h"

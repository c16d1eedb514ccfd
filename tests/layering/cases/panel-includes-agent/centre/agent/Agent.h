#pragma once
// The agent: a room the panel reaches only through the fleet.

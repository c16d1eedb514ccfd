#pragma once
// The fleet's words.

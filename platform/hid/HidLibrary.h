#pragma once
// hidapi keeps process-wide state that its first use sets up; that set-up is
// not safe to race, so every entry point of this folder calls this first.

namespace hid {

void EnsureHidLibrary();

} // namespace hid

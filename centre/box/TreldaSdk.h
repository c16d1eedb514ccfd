#pragma once
// The device SDK as the control centre binds it: the ten operations of the
// box maker's library libTRELDA, linked by name at load time.
//
// Each is declared weak: a library that lacks one leaves its address null
// instead of failing at its first call, so the program can check all ten at
// start (box::MissingOperations) and refuse such a library with a clear
// message.
//
// Every operation but TRELDA_OPEN returns 1 on success and anything else on
// failure; a failed read leaves the caller's value as it was. Calls with the
// handle box::kNoBox fail. byte = uint8_t, word = uint16_t, long = uint32_t.

#include <cstdint>

#define TRELDA_IMPORT __attribute__((weak))

extern "C" {

// arg: always box::kOpenArgument (2). Returns the handle, or box::kNoBox.
TRELDA_IMPORT std::uint32_t TRELDA_OPEN(std::uint32_t arg);

TRELDA_IMPORT int TRELDA_GET_BOX_PROPERTY(std::uint32_t handle, std::uint32_t zero,
                                          std::uint32_t code, std::uint32_t* value);
TRELDA_IMPORT int TRELDA_SET_BOX_PROPERTY(std::uint32_t handle, std::uint32_t zero,
                                          std::uint32_t code, std::uint32_t value);

// MORVIBOX property (id, index): a read fills exactly `length` bytes.
TRELDA_IMPORT int TRELDA_GET_MORVIBOX_PROPERTY(std::uint32_t handle, std::uint8_t id,
                                               std::uint8_t index, std::uint8_t length,
                                               std::uint8_t* buffer);
TRELDA_IMPORT int TRELDA_SET_MORVIBOX_PROPERTY(std::uint32_t handle, std::uint8_t id,
                                               std::uint8_t index, std::uint8_t length,
                                               std::uint8_t* buffer);

// Registers: device box::kRegisterDevice (20), then 0, 0.
TRELDA_IMPORT int TRELDA_GET_MORVIBOX_REG(std::uint32_t handle, std::uint8_t device,
                                          std::uint8_t sub1, std::uint8_t sub2, std::uint16_t reg,
                                          std::uint16_t* value);
TRELDA_IMPORT int TRELDA_SET_MORVIBOX_REG(std::uint32_t handle, std::uint8_t device,
                                          std::uint8_t sub1, std::uint8_t sub2, std::uint16_t reg,
                                          std::uint16_t value);

// Proc amp by code (box::ProcAmpCode), zero: always 0.
TRELDA_IMPORT int TRELDA_GET_VIDEO_PROC_AMP(std::uint32_t handle, std::uint32_t zero,
                                            std::uint32_t code, std::uint32_t* value);
TRELDA_IMPORT int TRELDA_SET_VIDEO_PROC_AMP(std::uint32_t handle, std::uint32_t zero,
                                            std::uint32_t code, std::uint32_t value);

// Brightness, contrast, hue, saturation, sharpness in one call.
TRELDA_IMPORT int TRELDA_GET_MORVIBOX_PROC_AMP(std::uint32_t handle, std::uint8_t* brightness,
                                               std::uint8_t* contrast, std::uint8_t* hue,
                                               std::uint8_t* saturation, std::uint8_t* sharpness);

} // extern "C"

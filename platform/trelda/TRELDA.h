#pragma once
/*
 * libTRELDA: the box maker's device library for the model-66 converter box.
 *
 * The library speaks for one box. TRELDA_OPEN(2) returns a handle for it, or
 * TRELDA_NO_BOX when no box is attached; there is no close, and repeated opens
 * while the box stays attached return the same usable handle.
 *
 * Every other operation returns 1 on success and 0 on failure. A failed read
 * leaves the caller's buffer or value untouched. Every call made with
 * TRELDA_NO_BOX, with a handle the library did not give out, or while the box
 * is not attached fails.
 *
 * Argument widths: byte = uint8_t, word = uint16_t, long = uint32_t.
 */

#include <stdint.h>

#define TRELDA_NO_BOX 0x80000000u

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TRELDA_BUILDING_LIBRARY)
#define TRELDA_API __attribute__((visibility("default")))
#else
#define TRELDA_API
#endif

/* arg: always 2. Returns the box handle or TRELDA_NO_BOX. */
TRELDA_API uint32_t TRELDA_OPEN(uint32_t arg);

/* Box-level values by code (reserved: always 0). */
TRELDA_API int TRELDA_GET_BOX_PROPERTY(uint32_t handle, uint32_t reserved, uint32_t code,
                                       uint32_t* value);
TRELDA_API int TRELDA_SET_BOX_PROPERTY(uint32_t handle, uint32_t reserved, uint32_t code,
                                       uint32_t value);

/* Property records by (id, index). A read fills exactly `length` bytes (zeros
 * beyond the record); a write stores `length` bytes from the start of the
 * record. Length 0 fails. */
TRELDA_API int TRELDA_GET_MORVIBOX_PROPERTY(uint32_t handle, uint8_t id, uint8_t index,
                                            uint8_t length, uint8_t* buffer);
TRELDA_API int TRELDA_SET_MORVIBOX_PROPERTY(uint32_t handle, uint8_t id, uint8_t index,
                                            uint8_t length, uint8_t* buffer);

/* The 16-bit register file (device 20, sub-addresses 0, 0). */
TRELDA_API int TRELDA_GET_MORVIBOX_REG(uint32_t handle, uint8_t device, uint8_t sub1, uint8_t sub2,
                                       uint16_t reg, uint16_t* value);
TRELDA_API int TRELDA_SET_MORVIBOX_REG(uint32_t handle, uint8_t device, uint8_t sub1, uint8_t sub2,
                                       uint16_t reg, uint16_t value);

/* Proc amp values 0-255 by code: 2 brightness, 3 contrast, 4 hue,
 * 5 saturation, 6 sharpness (read only). reserved: always 0. */
TRELDA_API int TRELDA_GET_VIDEO_PROC_AMP(uint32_t handle, uint32_t reserved, uint32_t code,
                                         uint32_t* value);
TRELDA_API int TRELDA_SET_VIDEO_PROC_AMP(uint32_t handle, uint32_t reserved, uint32_t code,
                                         uint32_t value);

/* All five proc amp values at once. */
TRELDA_API int TRELDA_GET_MORVIBOX_PROC_AMP(uint32_t handle, uint8_t* brightness, uint8_t* contrast,
                                            uint8_t* hue, uint8_t* saturation, uint8_t* sharpness);

#ifdef __cplusplus
}
#endif

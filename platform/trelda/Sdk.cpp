// The ten SDK operations of libTRELDA, answered by the simulated box.

#include "TRELDA.h"

#include "Simulator.h"

using trelda_sim::Simulator;

extern "C" {

// This layer keeps no state: each operation hands its arguments to Simulator::Instance() and
// returns the answer unchanged.
uint32_t TRELDA_OPEN(uint32_t arg) {
    return Simulator::Instance().Open(arg);
}

// The reserved argument is dropped, so calls that differ only there are answered alike.
int TRELDA_GET_BOX_PROPERTY(uint32_t handle, uint32_t /*reserved*/, uint32_t code,
                            uint32_t* value) {
    return Simulator::Instance().GetBoxProperty(handle, code, value);
}

int TRELDA_SET_BOX_PROPERTY(uint32_t handle, uint32_t /*reserved*/, uint32_t code, uint32_t value) {
    return Simulator::Instance().SetBoxProperty(handle, code, value);
}

// The id and index together name a record. The length is one byte, so a call can ask for at most
// 255 bytes, which is also the longest record BoxModel keeps.
int TRELDA_GET_MORVIBOX_PROPERTY(uint32_t handle, uint8_t id, uint8_t index, uint8_t length,
                                 uint8_t* buffer) {
    return Simulator::Instance().GetProperty(handle, id, index, length, buffer);
}

// Bytes may read back in another order than they were written: BoxModel takes the sync delays (id
// 27) high byte first and reports them low byte first.
int TRELDA_SET_MORVIBOX_PROPERTY(uint32_t handle, uint8_t id, uint8_t index, uint8_t length,
                                 uint8_t* buffer) {
    return Simulator::Instance().SetProperty(handle, id, index, length, buffer);
}

// The simulated box has one register file; the device and sub-address bytes
// (20, 0, 0) are not looked at.
int TRELDA_GET_MORVIBOX_REG(uint32_t handle, uint8_t /*device*/, uint8_t /*sub1*/, uint8_t /*sub2*/,
                            uint16_t reg, uint16_t* value) {
    return Simulator::Instance().GetRegister(handle, reg, value);
}

// The box has registers 0-27 and 0x500-0x5C7 only; BoxModel refuses a write to any other address.
int TRELDA_SET_MORVIBOX_REG(uint32_t handle, uint8_t /*device*/, uint8_t /*sub1*/, uint8_t /*sub2*/,
                            uint16_t reg, uint16_t value) {
    return Simulator::Instance().SetRegister(handle, reg, value);
}

int TRELDA_GET_VIDEO_PROC_AMP(uint32_t handle, uint32_t /*reserved*/, uint32_t code,
                              uint32_t* value) {
    return Simulator::Instance().GetProcAmp(handle, code, value);
}

// BoxModel accepts codes 2 to 5 with values up to 255; code 6, sharpness, can be read but not set.
int TRELDA_SET_VIDEO_PROC_AMP(uint32_t handle, uint32_t /*reserved*/, uint32_t code,
                              uint32_t value) {
    return Simulator::Instance().SetProcAmp(handle, code, value);
}

int TRELDA_GET_MORVIBOX_PROC_AMP(uint32_t handle, uint8_t* brightness, uint8_t* contrast,
                                 uint8_t* hue, uint8_t* saturation, uint8_t* sharpness) {
    // The pointers are told apart by position alone, so this order, the same as proc amp codes 2
    // to 6, must be kept.
    uint8_t* const outs[] = {brightness, contrast, hue, saturation, sharpness};
    return Simulator::Instance().GetAllProcAmp(handle, outs);
}

} // extern "C"

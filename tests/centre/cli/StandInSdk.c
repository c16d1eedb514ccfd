/* A stand-in libTRELDA that answers nothing: every operation fails. Built
 * once whole and once without each operation (LACKS_<NAME>), to see how
 * tessivar takes a library that lacks part of the interface. */
#include <stdint.h>

#define NO_BOX 0x80000000u

#ifndef LACKS_TRELDA_OPEN
uint32_t TRELDA_OPEN(uint32_t arg) {
    (void)arg;
    return NO_BOX;
}
#endif
#ifndef LACKS_TRELDA_GET_BOX_PROPERTY
int TRELDA_GET_BOX_PROPERTY(uint32_t h, uint32_t z, uint32_t code, uint32_t* value) {
    (void)h, (void)z, (void)code, (void)value;
    return 0;
}
#endif
#ifndef LACKS_TRELDA_SET_BOX_PROPERTY
int TRELDA_SET_BOX_PROPERTY(uint32_t h, uint32_t z, uint32_t code, uint32_t value) {
    (void)h, (void)z, (void)code, (void)value;
    return 0;
}
#endif
#ifndef LACKS_TRELDA_GET_MORVIBOX_PROPERTY
int TRELDA_GET_MORVIBOX_PROPERTY(uint32_t h, uint8_t id, uint8_t index, uint8_t length,
                                 uint8_t* buffer) {
    (void)h, (void)id, (void)index, (void)length, (void)buffer;
    return 0;
}
#endif
#ifndef LACKS_TRELDA_SET_MORVIBOX_PROPERTY
int TRELDA_SET_MORVIBOX_PROPERTY(uint32_t h, uint8_t id, uint8_t index, uint8_t length,
                                 uint8_t* buffer) {
    (void)h, (void)id, (void)index, (void)length, (void)buffer;
    return 0;
}
#endif
#ifndef LACKS_TRELDA_GET_MORVIBOX_REG
int TRELDA_GET_MORVIBOX_REG(uint32_t h, uint8_t device, uint8_t sub1, uint8_t sub2, uint16_t reg,
                            uint16_t* value) {
    (void)h, (void)device, (void)sub1, (void)sub2, (void)reg, (void)value;
    return 0;
}
#endif
#ifndef LACKS_TRELDA_SET_MORVIBOX_REG
int TRELDA_SET_MORVIBOX_REG(uint32_t h, uint8_t device, uint8_t sub1, uint8_t sub2, uint16_t reg,
                            uint16_t value) {
    (void)h, (void)device, (void)sub1, (void)sub2, (void)reg, (void)value;
    return 0;
}
#endif
#ifndef LACKS_TRELDA_GET_VIDEO_PROC_AMP
int TRELDA_GET_VIDEO_PROC_AMP(uint32_t h, uint32_t z, uint32_t code, uint32_t* value) {
    (void)h, (void)z, (void)code, (void)value;
    return 0;
}
#endif
#ifndef LACKS_TRELDA_SET_VIDEO_PROC_AMP
int TRELDA_SET_VIDEO_PROC_AMP(uint32_t h, uint32_t z, uint32_t code, uint32_t value) {
    (void)h, (void)z, (void)code, (void)value;
    return 0;
}
#endif
#ifndef LACKS_TRELDA_GET_MORVIBOX_PROC_AMP
int TRELDA_GET_MORVIBOX_PROC_AMP(uint32_t h, uint8_t* b, uint8_t* c, uint8_t* hue, uint8_t* s,
                                 uint8_t* sharp) {
    (void)h, (void)b, (void)c, (void)hue, (void)s, (void)sharp;
    return 0;
}
#endif

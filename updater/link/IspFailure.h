#pragma once
// Why the last exchange or sequence failed, typed where it happens. The
// window shows only the texts of its message boxes and its result field; the
// command line turns these into one plain sentence.

namespace updater {

enum class IspFailure {
    None,
    NoDevice,         // no ISP loader among the HID interfaces
    AccessDenied,     // the loader is there but its node cannot be opened
    NotOpen,          // an exchange was tried without an open device
    WriteFailed,      // the request did not go out
    WriteTimeout,     // the device did not take the request in time
    DeviceGone,       // the device went away (unplugged)
    ReadFailed,       // receiving failed for another reason
    Timeout,          // no acceptable reply within the time-out
    WrongSize,        // a reply shorter than a full report
    ChecksumEcho,     // a reply echoed another checksum than the request's
    Cancelled,        // a disconnect stopped the exchange
    ZeroVersion,      // the loader reported version 0
    ZeroDeviceId,     // the loader reported device id 0
    UnknownChip,      // config.ini has no usable section for the device id
    ChecksumMismatch, // the flash checksum differs from the image's
    BlockMismatch,    // the checksums agree, but a block of the flash differs from the image's
    BadImage,         // the image record's size is 0 or beyond its buffer
};

} // namespace updater

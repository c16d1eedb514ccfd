#include "FlashErrors.h"

#include "ImageInfo.h"
#include "TextFormat.h"

namespace updater::batch {

namespace {

// " The first block that differs: ..." when verify found one.
std::string BlockSentence(const std::optional<BlockDifference>& block) {
    if (!block) {
        return {};
    }
    return FormatText(" The first block that differs is the %u bytes at 0x%08X: the chip's sum "
                      "0x%04X, the image's 0x%04X.",
                      block->length, block->start, block->deviceSum, block->imageSum);
}

} // namespace

std::string FailureSentence(IspFailure failure, const FlashFailureFacts& facts) {
    switch (failure) {
    case IspFailure::None:
        break;
    case IspFailure::NoDevice:
        return "No ISP device found: connect the box with its microcontroller in ISP mode "
               "(USB 0416:3F00).";
    case IspFailure::AccessDenied:
        return "The ISP device was found but may not be opened (permission denied): install "
               "the udev rule 60-palvorn-isp.rules as the README says, then plug the box in "
               "again.";
    case IspFailure::NotOpen:
        return "The ISP device is not open.";
    case IspFailure::WriteFailed:
        return "A request could not be sent to the ISP device.";
    case IspFailure::WriteTimeout:
        return "The ISP device did not take a request in time.";
    case IspFailure::DeviceGone:
        return "The ISP device was unplugged.";
    case IspFailure::ReadFailed:
        return "A reply could not be read from the ISP device.";
    case IspFailure::Timeout:
        return "Time-out: the ISP device did not answer in time.";
    case IspFailure::WrongSize:
        return "The ISP device sent a reply that was too short.";
    case IspFailure::ChecksumEcho:
        return "The ISP device's reply did not echo the request's checksum.";
    case IspFailure::Cancelled:
        return "The update was stopped because the device was let go.";
    case IspFailure::ZeroVersion:
        return "The ISP loader reported version 0, so the chip was let go.";
    case IspFailure::ZeroDeviceId:
        return "The chip reported device id 0, so it was let go.";
    case IspFailure::UnknownChip:
        return FormatText("Unknown chip: device id 0x%08X has no complete section in %s (Invalid "
                          "chip ID).",
                          facts.deviceId, facts.configFile.string().c_str());
    case IspFailure::ChecksumMismatch:
        return FormatText(
                   "Checksum mismatch: the chip's flash sums to 0x%04X, the image to 0x%04X.",
                   facts.deviceChecksum, facts.imageChecksum) +
               BlockSentence(facts.differingBlock);
    case IspFailure::BlockMismatch:
        return FormatText("The chip's flash differs from the image, though both sum to 0x%04X.",
                          facts.imageChecksum) +
               BlockSentence(facts.differingBlock);
    case IspFailure::BadImage:
        return "The image is empty or larger than 128 KiB.";
    }
    return "The update failed.";
}

std::string CapacitySentence(const ImageRecord& aprom, const FlashLayout& layout,
                             ChecksumStore checksumStore) {
    const std::uint64_t capacity = ApromCapacity(layout, checksumStore);
    const std::uint32_t reserveBytes = checksumStore.Reserve();
    const std::string reserve =
        reserveBytes != 0 ? FormatText(" (%u bytes are kept for the stored checksum)", reserveBytes)
                          : std::string();
    if (aprom.size > capacity) {
        return FormatText(
            "The image is too big: %u bytes, but the chip's application flash takes at "
            "most %llu%s.",
            aprom.size, static_cast<unsigned long long>(capacity), reserve.c_str());
    }
    if (std::uint64_t{aprom.startAddress} + aprom.size > capacity) {
        return FormatText(
            "The image does not fit: it ends at 0x%llX, past the end of the chip's "
            "application flash at 0x%llX%s.",
            static_cast<unsigned long long>(std::uint64_t{aprom.startAddress} + aprom.size),
            static_cast<unsigned long long>(capacity), reserve.c_str());
    }
    return "There is no image to send.";
}

} // namespace updater::batch

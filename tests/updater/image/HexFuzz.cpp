// libFuzzer target for the Intel HEX reader: any bytes as a HEX file must
// give a result without reading or writing outside the line or the buffer,
// and a success must describe an image that fits in it.

#include "HexFile.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    updater::ImageBuffer buffer(updater::kImageBufferSize);
    updater::ImageRecord record;
    const updater::ImageLoadResult result = updater::ParseHexImage(in, buffer, record);
    if (result && record.size > updater::kImageBufferSize) {
        std::abort();
    }
    return 0;
}

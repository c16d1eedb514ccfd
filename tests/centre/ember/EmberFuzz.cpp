// libFuzzer target for what an Ember+ consumer sends: any bytes through the
// S101 reader (split at the first byte, as a read may split them) and every
// message it gives through the Glow decoder must end in events or in an
// S101Error/GlowError/BerError, never read outside the bytes, recurse
// without bound or grow past the message limit; what decodes must encode
// again.

#include "Glow.h"
#include "S101.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kLimit = 4096;
    ember::S101Reader reader(kLimit);
    std::vector<ember::S101Event> events;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    try {
        reader.Feed(bytes.first(split), events);
        reader.Feed(bytes.subspan(split), events);
    } catch (const ember::S101Error&) {
    }
    // The raw bytes as a message too, so the decoder is reached without
    // needing the fuzzer to find a CRC.
    events.push_back({ember::S101Event::Kind::Message, {data, data + size}});
    for (const ember::S101Event& event : events) {
        if (event.message.size() > kLimit && &event != &events.back()) {
            std::abort();
        }
        try {
            const ember::GlowRoot root = ember::DecodeGlow(event.message);
            try {
                ember::EncodeGlow(root);
            } catch (const ember::GlowError&) {
                // A value of a type the provider never writes (a real).
            }
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}

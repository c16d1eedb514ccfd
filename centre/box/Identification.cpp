#include "Identification.h"

#include "TreldaSdk.h"

namespace box {

Identification ParseIdentification(const IdentificationBytes& record) {
    return {record[0], record[1], record[2], record[3], record[4]};
}

std::optional<Identification> ReadIdentification(BoxHandle handle) {
    IdentificationBytes record{};
    if (TRELDA_GET_MORVIBOX_PROPERTY(handle, kIdentificationId, kIdentificationIndex,
                                     kIdentificationLength, record.data()) != kSdkSuccess) {
        return std::nullopt;
    }
    return ParseIdentification(record);
}

} // namespace box

#include "BoxRecognition.h"

#include "BoxProtocol.h"
#include "TreldaSdk.h"

namespace box {

BoxHandle OpenBox() {
    return TRELDA_OPEN(kOpenArgument);
}

Recognised Recognise(BoxHandle handle, AskWithoutBox ask) {
    if (handle == kNoBox && ask == AskWithoutBox::No) {
        return {};
    }
    Recognised recognised;
    recognised.identity = ReadIdentification(handle);
    if (!recognised.identity) {
        recognised.outcome = handle == kNoBox ? Recognition::NoBox : Recognition::Unidentified;
    } else if (recognised.identity->model == kModelTolvik) {
        recognised.outcome = Recognition::Tolvik;
    } else {
        recognised.outcome = Recognition::OtherModel;
    }
    return recognised;
}

FoundBox FindBox(AskWithoutBox ask) {
    const BoxHandle handle = OpenBox();
    return {handle, Recognise(handle, ask)};
}

} // namespace box

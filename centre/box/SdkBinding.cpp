#include "SdkBinding.h"

#include "TreldaSdk.h"

namespace box {

namespace {

struct Operation {
    std::string_view name;
    bool bound;
};

} // namespace

std::vector<std::string_view> MissingOperations() {
    // A weak reference that the dynamic linker could not resolve is null.
    const Operation operations[] = {
        {"TRELDA_OPEN", TRELDA_OPEN != nullptr},
        {"TRELDA_GET_BOX_PROPERTY", TRELDA_GET_BOX_PROPERTY != nullptr},
        {"TRELDA_SET_BOX_PROPERTY", TRELDA_SET_BOX_PROPERTY != nullptr},
        {"TRELDA_GET_MORVIBOX_PROPERTY", TRELDA_GET_MORVIBOX_PROPERTY != nullptr},
        {"TRELDA_SET_MORVIBOX_PROPERTY", TRELDA_SET_MORVIBOX_PROPERTY != nullptr},
        {"TRELDA_GET_MORVIBOX_REG", TRELDA_GET_MORVIBOX_REG != nullptr},
        {"TRELDA_SET_MORVIBOX_REG", TRELDA_SET_MORVIBOX_REG != nullptr},
        {"TRELDA_GET_VIDEO_PROC_AMP", TRELDA_GET_VIDEO_PROC_AMP != nullptr},
        {"TRELDA_SET_VIDEO_PROC_AMP", TRELDA_SET_VIDEO_PROC_AMP != nullptr},
        {"TRELDA_GET_MORVIBOX_PROC_AMP", TRELDA_GET_MORVIBOX_PROC_AMP != nullptr},
    };
    std::vector<std::string_view> missing;
    for (const Operation& operation : operations) {
        if (!operation.bound) {
            missing.push_back(operation.name);
        }
    }
    return missing;
}

} // namespace box

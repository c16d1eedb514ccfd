// The control centre declares the SDK on its own (centre/box) and the library
// on its own (platform/trelda). Both sets of extern "C" declarations are seen
// by this one file: if any operation differed in its argument or result
// types, this file would not compile.

#include "BoxTypes.h"
#include "Identification.h"
#include "TRELDA.h"
#include "TreldaSdk.h"

#include "TreldaTestSupport.h"

#include <type_traits>

namespace trelda_test {
namespace {

static_assert(box::kNoBox == TRELDA_NO_BOX);
static_assert(std::is_same_v<box::BoxHandle, decltype(TRELDA_OPEN(2))>);

using SdkBinding = BoxTest;

TEST_F(SdkBinding, ReadIdentificationGivesTheFiveBytesOfTheRecord) {
    trelda_sim::SetIdentity({66, 1, 4, 1, 0});
    const auto identification = box::ReadIdentification(TRELDA_OPEN(box::kOpenArgument));
    ASSERT_TRUE(identification.has_value());
    EXPECT_EQ(*identification, (box::Identification{66, 1, 4, 1, 0}));
    EXPECT_EQ(trelda_sim::CallLog().back(),
              "TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 id=254 index=0 len=20 "
              "data=4201040100000000000000000000000000000000 -> 1");
}

TEST_F(SdkBinding, ReadIdentificationWithoutBoxGivesNothing) {
    trelda_sim::SetAttached(false);
    EXPECT_EQ(box::ReadIdentification(TRELDA_OPEN(box::kOpenArgument)), std::nullopt);
    EXPECT_EQ(box::ReadIdentification(box::kNoBox), std::nullopt);
}

TEST(IdentificationRecord, ParseTakesBytesZeroToFour) {
    box::IdentificationBytes record{};
    record = {70, 2, 9, 1, 1, 0xFF, 0xFF};
    EXPECT_EQ(box::ParseIdentification(record), (box::Identification{70, 2, 9, 1, 1}));
}

} // namespace
} // namespace trelda_test

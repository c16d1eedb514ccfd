// Every face and picture the control centre loads is there under its name,
// at its size.

#include "CaseNames.h"
#include "SkinButton.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

struct FaceCase {
    const char* name;
    int width;
    int height;
};

class CentreFaces : public ::testing::TestWithParam<FaceCase> {};

TEST_P(CentreFaces, IsEmbeddedAtItsSize) {
    const QImage face(ui::FacePath(QString::fromLatin1(GetParam().name)));
    ASSERT_FALSE(face.isNull()) << GetParam().name;
    EXPECT_EQ(face.size(), QSize(GetParam().width, GetParam().height));
}

constexpr FaceCase kFaces[] = {
    {"INFO_BTU_U", 110, 40},
    {"INFO_BTU_D", 110, 40},
    {"VIDEO_BTU_U", 110, 40},
    {"VIDEO_BTU_D", 110, 40},
    {"AUDIO_BTU_U", 110, 40},
    {"AUDIO_BTU_D", 110, 40},
    {"PROC_BTU_U", 110, 40},
    {"PROC_BTU_D", 110, 40},
    {"SET_BTU_U", 110, 40},
    {"SET_BTU_D", 110, 40},
    {"RETURN_BTU_U", 110, 40},
    {"RETURN_BTU_D", 110, 40},
    {"APPLY_BTU_U", 110, 40},
    {"APPLY_BTU_D", 110, 40},
    {"DEFAULT_BTU_U", 110, 40},
    {"DEFAULT_BTU_D", 110, 40},
    {"PAGE_UP_U", 110, 40},
    {"PAGE_UP_D", 110, 40},
    {"REFRESH_BTU_U", 110, 40},
    {"REFRESH_BTU_D", 110, 40},
    {"CONFIG_BTU_U", 110, 40},
    {"CONFIG_BTU_D", 110, 40},
    {"1X1_U", 110, 40},
    {"1X1_D", 110, 40},
    {"2X2_U", 110, 40},
    {"2X2_D", 110, 40},
    {"3X3_U", 110, 40},
    {"3X3_D", 110, 40},
    {"4X4_U", 110, 40},
    {"4X4_D", 110, 40},
    {"VIDEO_SET_BTU_U", 360, 50},
    {"VIDEO_SET_BTU_D", 360, 50},
    {"TVWALL_SET_BTU_U", 360, 50},
    {"TVWALL_SET_BTU_D", 360, 50},
    {"DISPLAY_SET_BTU_U", 360, 50},
    {"DISPLAY_SET_BTU_D", 360, 50},
    {"PIP_SETTING_U", 360, 50},
    {"PIP_SETTING_D", 360, 50},
    {"GENLOCK_U", 360, 50},
    {"GENLOCK_D", 360, 50},
    {"IMAGEADJUST_U", 360, 50},
    {"IMAGEADJUST_D", 360, 50},
    {"ROI_U", 360, 50},
    {"ROI_D", 360, 50},
    {"TEXT_LABELS_U", 360, 50},
    {"TEXT_LABELS_D", 360, 50},
    {"RESET_BTU_U", 360, 50},
    {"RESET_BTU_D", 360, 50},
    {"IMPORT_U_BTU", 128, 128},
    {"IMPORT_BTU", 128, 128},
    {"EXPORT_U_BTU", 128, 128},
    {"EXPORT_D_BTU", 128, 128},
    {"PIC_66", 600, 65},
    {"NULL_BOX", 640, 380},
    {"NULL_RS485", 490, 310},
};

INSTANTIATE_TEST_SUITE_P(, CentreFaces, ::testing::ValuesIn(kFaces), test_support::RowName);

} // namespace

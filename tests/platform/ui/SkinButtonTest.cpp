// A skinned button paints its faces as they are: the down face while
// pressed, the up face otherwise, copied unscaled from the top-left and cut
// at the button's edges; its text is never drawn.

#include "SkinButton.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage Face(const char* name) {
    return QImage(ui::FacePath(QString::fromLatin1(name))).convertToFormat(QImage::Format_RGB32);
}

QImage Painted(ui::SkinButton& button) {
    return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Face("TEST_U").isNull());
        ASSERT_NE(Face("TEST_U"), Face("TEST_D"));
        button.LoadBitmaps("TEST_U", "TEST_D");
        button.setText("a caption that is never drawn");
        button.setGeometry(0, 0, 40, 20);
    }
    ui::SkinButton button;
};

TEST_F(SkinButtonTest, PaintsTheUpFaceAndNotItsText) {
    EXPECT_EQ(Painted(button), Face("TEST_U"));
}

TEST_F(SkinButtonTest, PaintsTheDownFaceOnlyWhilePressed) {
    button.setDown(true);
    EXPECT_EQ(Painted(button), Face("TEST_D"));
    button.setDown(false);
    EXPECT_EQ(Painted(button), Face("TEST_U"));
}

TEST_F(SkinButtonTest, DisabledButtonKeepsTheUpFace) {
    button.setEnabled(false);
    EXPECT_EQ(Painted(button), Face("TEST_U"));
}

TEST_F(SkinButtonTest, SmallerButtonCutsTheFaceAtItsEdges) {
    button.setGeometry(0, 0, 25, 12);
    EXPECT_EQ(Painted(button), Face("TEST_U").copy(0, 0, 25, 12));
}

TEST_F(SkinButtonTest, LargerButtonShowsTheFaceUnscaledAtItsTopLeft) {
    button.setGeometry(0, 0, 60, 30);
    EXPECT_EQ(Painted(button).copy(0, 0, 40, 20), Face("TEST_U"));
}

TEST_F(SkinButtonTest, ClickWorksAndAMissingFaceLeavesItsSlotEmpty) {
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.LoadBitmaps("TEST_U", "NO_SUCH_FACE"));
    EXPECT_EQ(button.UpFaceName(), "TEST_U");
    button.setDown(true);
    EXPECT_TRUE(button.CurrentFace().isNull());
}

} // namespace

// Controls made from a template table and addressed by id.

#include "Dialog.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "SkinButton.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr ui::ControlTemplate kTemplate[] = {
    {10, ui::ControlKind::Static, "caption"},    {11, ui::ControlKind::GroupBox, "frame"},
    {12, ui::ControlKind::PushButton, ">>"},     {13, ui::ControlKind::SkinButton, "Apply"},
    {14, ui::ControlKind::ReadOnlyEdit, "path"}, {15, ui::ControlKind::ProgressBar, ""},
};

class DialogTest : public ::testing::Test {
protected:
    DialogTest() { dialog.CreateControls(kTemplate); }
    ui::Dialog dialog;
};

TEST_F(DialogTest, ControlsAreMadeByKindWithTheirTexts) {
    EXPECT_NE(dialog.itemAs<QLabel>(10), nullptr);
    EXPECT_NE(dialog.itemAs<QGroupBox>(11), nullptr);
    EXPECT_NE(dialog.itemAs<QPushButton>(12), nullptr);
    EXPECT_NE(dialog.itemAs<ui::SkinButton>(13), nullptr);
    ASSERT_NE(dialog.itemAs<QLineEdit>(14), nullptr);
    EXPECT_TRUE(dialog.itemAs<QLineEdit>(14)->isReadOnly());
    EXPECT_EQ(dialog.itemAs<QProgressBar>(15)->maximum(), 100);
    EXPECT_EQ(dialog.item(99), nullptr);
    for (int id : {10, 11, 12, 13, 14}) {
        EXPECT_EQ(dialog.ItemText(id), QString::fromLatin1(kTemplate[id - 10].text)) << id;
    }
}

TEST_F(DialogTest, TextPlaceVisibilityAndEnableByIdAndUnknownIdsAreIgnored) {
    for (int id : {10, 11, 12, 13, 14}) {
        dialog.SetItemText(id, "new");
        EXPECT_EQ(dialog.ItemText(id), "new") << id;
    }
    dialog.MoveItem(12, 360, 23, 40, 39);
    EXPECT_EQ(dialog.item(12)->geometry(), QRect(360, 23, 40, 39));
    EXPECT_TRUE(dialog.IsItemShown(12)); // shown unless hidden, whatever the dialog is
    dialog.ShowItem(12, false);
    EXPECT_FALSE(dialog.IsItemShown(12));
    dialog.EnableItem(12, false);
    EXPECT_FALSE(dialog.item(12)->isEnabled());
    dialog.SetItemFont(10, ui::PointFont(182));
    EXPECT_DOUBLE_EQ(dialog.item(10)->font().pointSizeF(), 18.2);
    EXPECT_EQ(dialog.item(10)->font().family(), "Arial");

    dialog.SetItemText(99, "nothing");
    dialog.MoveItem(99, 0, 0, 1, 1);
    EXPECT_EQ(dialog.ItemText(99), QString());
    EXPECT_FALSE(dialog.IsItemShown(99));
}

TEST_F(DialogTest, ClickHandlerRunsPerClick) {
    int clicks = 0;
    dialog.OnClicked(12, [&] { ++clicks; });
    dialog.OnClicked(13, [&] { clicks += 10; });
    QTest::mouseClick(dialog.item(12), Qt::LeftButton);
    QTest::mouseClick(dialog.item(13), Qt::LeftButton);
    EXPECT_EQ(clicks, 11);
}

TEST(MessageBoxTest, HookAnswersInsteadOfTheBoxAndBeepsAreHeard) {
    QString seen;
    ui::SetMessageBoxHook([&](const QString& text, const QString& caption) {
        seen = caption + ": " + text;
        return QMessageBox::Ok;
    });
    std::vector<ui::BeepKind> beeps;
    ui::SetBeepHook([&](ui::BeepKind kind) { beeps.push_back(kind); });
    EXPECT_EQ(ui::MessageBox(nullptr, "Time out////!", "Error"), QMessageBox::Ok);
    ui::Beep(ui::BeepKind::Error);
    EXPECT_EQ(seen, "Error: Time out////!");
    EXPECT_EQ(beeps, std::vector<ui::BeepKind>{ui::BeepKind::Error});
    ui::SetMessageBoxHook({});
    ui::SetBeepHook({});
}

TEST(FontsTest, HeightFontIsInPixelsWithItsWeight) {
    const QFont font = ui::HeightFont(25, 100);
    EXPECT_EQ(font.pixelSize(), 25);
    EXPECT_EQ(font.weight(), QFont::Thin);
}

} // namespace

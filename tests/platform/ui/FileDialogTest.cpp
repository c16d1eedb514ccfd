// Windows filter strings turned into Qt name filters, and the dialog request
// a window makes.

#include "FileDialog.h"
#include "CaseNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct FilterCase {
    const char* name;
    const char* windows;
    QStringList qt;
};

class WindowsFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(WindowsFilter, BecomesQtNameFilters) {
    EXPECT_EQ(ui::NameFiltersFromWindowsFilter(QString::fromLatin1(GetParam().windows)),
              GetParam().qt);
}

INSTANTIATE_TEST_SUITE_P(
    , WindowsFilter,
    ::testing::Values(
        FilterCase{"Ini", "ini Files(*.ini)|*.ini|", {"ini Files(*.ini)"}},
        FilterCase{"ImageFiles",
                   "Bin Files (*.bin)|*.bin|Intel Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||",
                   {"Bin Files (*.bin)", "Intel Hex Files (*.hex)", "All Files (*.*)"}},
        FilterCase{"DescriptionWithoutPatterns", "Images|*.bin;*.hex|", {"Images (*.bin *.hex)"}},
        FilterCase{"Empty", "", {}}),
    test_support::RowName);

TEST(FileDialogHookTest, GetsTheRequestAndItsAnswerIsTheChoice) {
    ui::FileDialogRequest seen{};
    ui::SetFileDialogHook([&](const ui::FileDialogRequest& request) {
        seen = request;
        return QStringLiteral("/tmp/chosen.ini");
    });
    const QString chosen = ui::RunFileDialog(
        nullptr,
        {ui::FileDialogKind::Save, {"ini Files(*.ini)"}, "bin", "/tmp/Tessivar.ini", false});
    ui::SetFileDialogHook({});
    EXPECT_EQ(chosen, "/tmp/chosen.ini");
    EXPECT_EQ(seen.kind, ui::FileDialogKind::Save);
    EXPECT_EQ(seen.defaultSuffix, "bin");
    EXPECT_FALSE(seen.mustExist);
}

// The real save dialog, with an existing file chosen and accepted: whether
// it stops to ask before handing the path back.
struct ReplaceCase {
    const char* name;
    bool askBeforeReplacing;
    bool questionExpected;
};

class SaveOverExistingFile : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(SaveOverExistingFile, AsksOnlyWhenTold) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("Tessivar.ini"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    bool questionAsked = false;
    // Answers a question, should one open, so that the test never blocks.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questionAsked = true;
            box->button(QMessageBox::Yes)->click();
        }
    });
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answerer.start(10);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as "Save" runs it
    });
    const QString chosen = ui::RunFileDialog(nullptr, {ui::FileDialogKind::Save,
                                                       {"ini Files(*.ini)"},
                                                       "ini",
                                                       existing,
                                                       false,
                                                       GetParam().askBeforeReplacing});
    answerer.stop();
    EXPECT_EQ(questionAsked, GetParam().questionExpected);
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
}

INSTANTIATE_TEST_SUITE_P(, SaveOverExistingFile,
                         ::testing::Values(ReplaceCase{"Asking", true, true},
                                           ReplaceCase{"NotAsking", false, false}),
                         test_support::RowName);

} // namespace

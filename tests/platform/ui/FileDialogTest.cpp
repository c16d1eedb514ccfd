// Windows filter strings turned into Qt name filters, and the dialog request
// a window makes.

#include "FileDialog.h"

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
    [](const auto& info) { return std::string(info.param.name); });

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

} // namespace

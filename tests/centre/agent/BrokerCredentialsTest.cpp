// Broker credentials come from a file or the environment, in a fixed order,
// and a file's secret never shows in an error.
#include "BrokerCredentials.h"

#include "CaseNames.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace agent {
namespace {

using test_support::PrintTo;
using test_support::TempFolder;

EnvironmentLookup Environment(std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

std::filesystem::path PrivateFile(const TempFolder& folder, const std::string& text) {
    const auto file = folder.Write("mqtt", text);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    return file;
}

TEST(CredentialsFile, ReadsUserAndPasswordAsWritten) {
    TempFolder folder;
    const auto file = PrivateFile(folder, "# broker login\n\nusername = studio \n"
                                          "password= s3cret with spaces \r\n");
    const BrokerCredentials credentials = ReadCredentialsFile(file);
    EXPECT_EQ(credentials.username, "studio");
    EXPECT_EQ(credentials.password, " s3cret with spaces ");
}

struct BadFileCase {
    const char* name;
    const char* text;
    const char* says;
};

class CredentialsFileRefused : public testing::TestWithParam<BadFileCase> {};

TEST_P(CredentialsFileRefused, SaysWhyWithoutTheSecret) {
    TempFolder folder;
    const auto file = PrivateFile(folder, GetParam().text);
    try {
        ReadCredentialsFile(file);
        FAIL() << "accepted";
    } catch (const CredentialsError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find(GetParam().says), std::string::npos) << what;
        EXPECT_NE(what.find(file.string()), std::string::npos) << what;
        EXPECT_EQ(what.find("hunter2"), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialsFileRefused,
    testing::Values(BadFileCase{"NoUser", "password=hunter2\n", "has no username="},
                    BadFileCase{"EmptyUser", "username=\npassword=hunter2\n", "has no username="},
                    BadFileCase{"StrayLine", "username=u\nhunter2\n", "line 2"},
                    BadFileCase{"UnknownKey", "username=u\npasswd=hunter2\n", "line 2"}),
    test_support::RowName);

TEST(CredentialsFile, OpenToEveryUserIsRefused) {
    TempFolder folder;
    const auto file = folder.Write("mqtt", "username=u\npassword=hunter2\n");
    std::filesystem::permissions(file, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    EXPECT_THROW(ReadCredentialsFile(file), CredentialsError);
}

TEST(CredentialsFile, MissingFileIsRefused) {
    TempFolder folder;
    EXPECT_THROW(ReadCredentialsFile(folder / "none"), CredentialsError);
}

TEST(FindCredentials, NamedFileComesFirst) {
    TempFolder folder;
    const auto file = PrivateFile(folder, "username=fromfile\npassword=p\n");
    const auto found =
        FindCredentials(file, Environment({{"TESSIVAR_MQTT_USERNAME", "fromenv"},
                                           {"CREDENTIALS_DIRECTORY", folder.Path().string()}}));
    ASSERT_TRUE(found.credentials);
    EXPECT_EQ(found.credentials->username, "fromfile");
    EXPECT_EQ(found.source, "file " + file.string());
}

TEST(FindCredentials, SystemdCredentialBeforeEnvironment) {
    TempFolder folder;
    PrivateFile(folder, "username=fromsystemd\npassword=p\n");
    const auto found = FindCredentials(
        std::nullopt, Environment({{"TESSIVAR_MQTT_USERNAME", "fromenv"},
                                   {"CREDENTIALS_DIRECTORY", folder.Path().string()}}));
    ASSERT_TRUE(found.credentials);
    EXPECT_EQ(found.credentials->username, "fromsystemd");
}

TEST(FindCredentials, EnvironmentWhenNoFile) {
    TempFolder folder; // a credentials directory without "mqtt" in it
    const auto found = FindCredentials(
        std::nullopt, Environment({{"TESSIVAR_MQTT_USERNAME", "fromenv"},
                                   {"TESSIVAR_MQTT_PASSWORD", "hunter2"},
                                   {"CREDENTIALS_DIRECTORY", folder.Path().string()}}));
    ASSERT_TRUE(found.credentials);
    EXPECT_EQ(found.credentials->username, "fromenv");
    EXPECT_EQ(found.credentials->password, "hunter2");
    EXPECT_EQ(found.source.find("hunter2"), std::string::npos);
}

TEST(FindCredentials, NoneAnywhere) {
    const auto found = FindCredentials(std::nullopt, Environment({}));
    EXPECT_FALSE(found.credentials);
    EXPECT_EQ(found.source, "none");
}

TEST(FindCredentials, PasswordWithoutUserIsRefused) {
    EXPECT_THROW(FindCredentials(std::nullopt, Environment({{"TESSIVAR_MQTT_PASSWORD", "p"}})),
                 CredentialsError);
}

} // namespace
} // namespace agent

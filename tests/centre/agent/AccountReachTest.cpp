// Whether the broker lets an agent's account command other boxes, as the
// broker tells it: mosquitto open to anyone, mosquitto with accounts and
// the shipped access list (for a box's account and for the panel's), and a
// broker that speaks only MQTT 3.1.1, which has no reason codes to tell.
// And the agent's start-up warning that follows.
#include "AccountReach.h"

#include "AedesBroker.h"
#include "BrokerClient.h"
#include "CaseNames.h"
#include "MosquittoBroker.h"
#include "RunningAgent.h"
#include "SettingsBox.h"
#include "TempFolder.h"
#include "TreldaSim.h"

#include <gtest/gtest.h>

#include <memory>

namespace agent {
namespace {

using test_support::PrintTo;
using namespace std::chrono_literals;
using test_support::BrokerClient;

const std::string kName = "rack5";
const std::string kPanel = "tolvik-panel";

enum class Broker { Open, Shipped, Mqtt311 };

// A broker of one kind; the accounts of the shipped access list have the
// password "pw-" + name.
class SomeBroker {
public:
    explicit SomeBroker(Broker kind) : m_kind(kind) {
        if (kind == Broker::Mqtt311) {
            m_aedes = std::make_unique<test_support::AedesBroker>();
            return;
        }
        test_support::BrokerSetup setup;
        if (kind == Broker::Shipped) {
            for (const std::string& user : {kName, kPanel}) {
                setup.users.emplace_back(user, "pw-" + user);
            }
            setup.aclFile = TOLVIK_ACL;
        }
        m_mosquitto = std::make_unique<test_support::MosquittoBroker>(m_folder.Path(), setup);
    }

    int Port() const { return m_aedes ? m_aedes->Port() : m_mosquitto->Port(); }

    // Logged in as `account` where the broker has accounts.
    SessionOptions Session(const std::string& account) const {
        SessionOptions options;
        options.host = "127.0.0.1";
        options.port = Port();
        options.reconnectMin = 100ms;
        options.reconnectMax = 400ms;
        if (m_kind == Broker::Shipped) {
            options.credentials = BrokerCredentials{account, "pw-" + account};
        }
        return options;
    }

    // A client that may read every box: the panel's account where there
    // are accounts.
    std::unique_ptr<BrokerClient> Watcher() const {
        switch (m_kind) {
        case Broker::Mqtt311:
            return std::make_unique<BrokerClient>(Port(), BrokerClient::Protocol::V311);
        case Broker::Shipped:
            return std::make_unique<BrokerClient>(Port(), kPanel, "pw-" + kPanel);
        case Broker::Open:
            break;
        }
        return std::make_unique<BrokerClient>(Port());
    }

private:
    Broker m_kind;
    test_support::TempFolder m_folder;
    std::unique_ptr<test_support::MosquittoBroker> m_mosquitto;
    std::unique_ptr<test_support::AedesBroker> m_aedes;
};

struct ReachCase {
    const char* name;
    Broker broker;
    std::string account; // where the broker has accounts
    AccountReach reach;
};

class Reach : public testing::TestWithParam<ReachCase> {};

TEST_P(Reach, IsWhatTheBrokerTells) {
    const SomeBroker broker(GetParam().broker);
    EXPECT_EQ(CheckAccountReach(broker.Session(GetParam().account), AgentTopics(kName),
                                test_support::kMqttWait),
              GetParam().reach);
}

INSTANTIATE_TEST_SUITE_P(
    AccountReach, Reach,
    testing::Values(
        ReachCase{"OpenToAnyone", Broker::Open, kName, AccountReach::OtherBoxes},
        ReachCase{"ShippedAclForTheBox", Broker::Shipped, kName, AccountReach::OwnBoxOnly},
        ReachCase{"ShippedAclForThePanel", Broker::Shipped, kPanel, AccountReach::OtherBoxes},
        ReachCase{"Mqtt311HasNoReasons", Broker::Mqtt311, kName, AccountReach::NotTold}),
    test_support::RowName);

// The agent's log, kept for the test.
struct WarningCase {
    const char* name;
    Broker broker;
    bool warned;
};

class StartUpWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(StartUpWarning, ComesOnceOnAnOpenBrokerOnly) {
    trelda_sim::Reset();
    const SomeBroker broker(GetParam().broker);
    const AgentTopics topics(kName);
    const auto watcher = broker.Watcher();
    ASSERT_TRUE(watcher->Subscribe(topics.Status()));

    test::LogLines log;
    ServiceOptions options;
    options.broker = broker.Session(kName);
    options.name = kName;
    options.pollInterval = 100ms;
    options.claim = {test_support::kMqttWait, 300ms};
    options.log = log.Sink();
    SettingsBox box;
    {
        test::RunningAgent agent(box, options);
        ASSERT_TRUE(watcher->WaitFor(topics.Status(), "online"));
    }
    const std::string text = log.Text();
    const std::string warning = OpenBrokerWarning(topics);
    const auto first = text.find(warning);
    EXPECT_EQ(first != std::string::npos, GetParam().warned) << text;
    if (first != std::string::npos) {
        EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << "once: " << text;
        // Logged before the agent's own connection.
        EXPECT_LT(first, text.find("connected to ")) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(AccountReach, StartUpWarning,
                         testing::Values(WarningCase{"OpenToAnyone", Broker::Open, true},
                                         WarningCase{"ShippedAcl", Broker::Shipped, false},
                                         WarningCase{"Mqtt311", Broker::Mqtt311, false}),
                         test_support::RowName);

} // namespace
} // namespace agent

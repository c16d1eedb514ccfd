// The history store on a file of the test's own, with the clock in the
// test's hands: what it keeps across a reopening, pruning by age, a box's
// status with since when it holds and when it was last online, filters
// whose texts stay data, and a state folder open to its owner only.
#include "HistoryStore.h"

#include "TempFolder.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace history {
namespace {

constexpr qint64 kDay = 86400000;

class Store : public testing::Test {
protected:
    std::unique_ptr<HistoryStore> Open(int days = 90) {
        return std::make_unique<HistoryStore>(Folder(), std::chrono::days(days),
                                              [this] { return now; });
    }
    QString Folder() const { return QString::fromStdString((folder.Path() / "state").string()); }

    test_support::TempFolder folder;
    qint64 now = 1000 * kDay;
};

TEST_F(Store, KeepsEntriesBoxesAndPresetsAcrossAReopening) {
    {
        auto store = Open();
        store->Add({now - 5, "alpha", "audio.mute", "OFF", "ON", "alice", "mqtt"});
        store->NoteStatus("alpha", "online");
        store->KeepPreset("studio", R"({"audio.mute":"ON"})");
        store->KeepPreset("gone", "{}");
        store->DropPreset("gone");
    } // queued entries are committed when the store goes
    auto store = Open();
    const QList<HistoryEntry> entries = store->Find({});
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].key, "status") << "newest first";
    EXPECT_EQ(entries[1].by, "alice");
    EXPECT_EQ(store->Boxes().value("alpha").status, "online");
    EXPECT_EQ(store->Presets().keys(), QStringList{"studio"});
    EXPECT_EQ(store->Presets().value("studio"), R"({"audio.mute":"ON"})");
}

TEST_F(Store, PrunesWhatIsOlderThanTheKeepingTime) {
    auto store = Open(2);
    store->Add({now - 3 * kDay, "alpha", "old", {}, {}, {}, "mqtt"});
    store->Add({now - 1 * kDay, "alpha", "recent", {}, {}, {}, "mqtt"});
    store->Commit();
    store->Prune();
    const QList<HistoryEntry> entries = store->Find({});
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].key, "recent");
}

TEST_F(Store, AStatusStartsItsSinceAndLeavingOnlineIsLastSeen) {
    auto store = Open();
    struct Step {
        qint64 at;
        const char* status;
        bool changed;
        qint64 since;
        qint64 lastSeen;
    };
    const Step steps[] = {
        {100, "no-box", true, 100, 0},    {200, "online", true, 200, 200},
        {300, "online", false, 200, 200}, {400, "offline", true, 400, 400},
        {500, "online", true, 500, 500},  {600, "no-box", true, 600, 600},
        {700, "offline", true, 700, 600},
    };
    for (const Step& step : steps) {
        now = step.at;
        EXPECT_EQ(store->NoteStatus("alpha", step.status), step.changed) << step.at;
        const KnownBox box = store->Boxes().value("alpha");
        EXPECT_EQ(box.status, step.status) << step.at;
        EXPECT_EQ(box.since, step.since) << step.at;
        EXPECT_EQ(box.lastSeen, step.lastSeen) << step.at;
    }
    HistoryFilter statuses;
    statuses.key = "status";
    const QList<HistoryEntry> entries = store->Find(statuses);
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0].from, "no-box");
    EXPECT_EQ(entries[0].to, "offline");
    EXPECT_EQ(entries[5].from, "");
    EXPECT_TRUE(store->ForgetBox("alpha"));
    EXPECT_FALSE(store->ForgetBox("alpha"));
    EXPECT_TRUE(Open()->Boxes().isEmpty());
}

TEST_F(Store, FiltersTakeTheirTextsAsData) {
    auto store = Open();
    store->Add({now - 2, "alpha", "audio.mute", "OFF", "ON", "alice", "mqtt"});
    store->Add({now - 1, "x' OR '1'='1", "audio.mute", "ON", "OFF", "bob", "box"});
    store->Add({now, "beta", "picture.hue", "1", "2", "", "box"});
    using Set = std::function<void(HistoryFilter&)>;
    const auto find = [&](const Set& set) {
        HistoryFilter filter;
        set(filter);
        return store->Find(filter);
    };
    const auto count = [&](const Set& set) { return find(set).size(); };
    EXPECT_EQ(count([](HistoryFilter& f) { f.box = "alpha' OR '1'='1"; }), 0);
    EXPECT_EQ(count([](HistoryFilter& f) { f.box = "x' OR '1'='1"; }), 1);
    EXPECT_EQ(count([](HistoryFilter& f) { f.key = "audio.mute"; }), 2);
    EXPECT_EQ(count([](HistoryFilter& f) { f.by = "alice"; }), 1);
    EXPECT_EQ(count([](HistoryFilter& f) { f.via = "box"; }), 2);
    EXPECT_EQ(count([&](HistoryFilter& f) { f.since = now - 1; }), 2);
    EXPECT_EQ(count([&](HistoryFilter& f) { f.until = now - 1; }), 2);
    EXPECT_EQ(count([&](HistoryFilter& f) { f.since = f.until = now - 1; }), 1);
    EXPECT_EQ(count([](HistoryFilter& f) { f.limit = 1; }), 1);
    EXPECT_EQ(count([](HistoryFilter& f) { f.limit = 0; }), 1) << "a limit below one is one";
    EXPECT_EQ(find([](HistoryFilter& f) { f.limit = 1; }).front().box, "beta");
}

TEST_F(Store, TheStateFolderIsOpenToItsOwnerOnly) {
    auto store = Open();
    EXPECT_EQ(QFile::permissions(Folder()) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_TRUE(QFile::exists(store->FilePath()));
}

} // namespace
} // namespace history

int main(int argc, char** argv) {
    // The store's commit timer needs an application object; the tests
    // commit by hand and never run its event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

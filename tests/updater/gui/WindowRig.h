#pragma once
// A fresh updater window on the simulated loader for one test, with the
// message box, beep and file dialog hooks answering on the window's thread.
// The loader runs on a manual clock, so a whole update (erase and time-outs
// included) takes no real time, unless a test asks for real time to catch the
// window while it is busy.

#include "CZendrelDlg.h"
#include "ChipDefaults.h"
#include "ConfigIni.h"
#include "FileDialog.h"
#include "IspPacket.h"
#include "MessageBox.h"
#include "SimIspBus.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace updater::test {

using test_support::TempFolder;

using namespace std::chrono_literals;

inline const QColor kRed(255, 0, 0);
inline const QColor kGreen(73, 200, 73);

// The simulated loader, plug notices on demand, and a loader that can be
// made to vanish from the list without a notice.
class PlugFiringBus final : public IspBus {
public:
    PlugFiringBus(sim::SimLoaderSettings settings, IspClock& clock)
        : sim(std::move(settings), clock) {}

    std::vector<hid::HidInterface> EnumerateHid() override {
        return hidden ? std::vector<hid::HidInterface>{} : sim.EnumerateHid();
    }
    IspOpenResult Open(const std::string& path) override { return sim.Open(path); }
    std::unique_ptr<IspPlugWatch> WatchPlugs(PlugCallback callback) override {
        {
            std::lock_guard lock(m_mutex);
            m_callback = callback;
        }
        return std::make_unique<Watch>(*this, sim.WatchPlugs(std::move(callback)));
    }

    // Announces `event` to the watcher as the system would.
    void Fire(const hid::HidPlugEvent& event) {
        std::lock_guard lock(m_mutex);
        if (m_callback) {
            m_callback(event);
        }
    }

    sim::SimIspBus sim;
    std::atomic<bool> hidden{false}; // listed no more, and no plug notice

private:
    class Watch final : public IspPlugWatch {
    public:
        Watch(PlugFiringBus& bus, std::unique_ptr<IspPlugWatch> inner)
            : m_bus(bus), m_inner(std::move(inner)) {}
        ~Watch() override {
            std::lock_guard lock(m_bus.m_mutex);
            m_bus.m_callback = nullptr;
        }

    private:
        PlugFiringBus& m_bus;
        std::unique_ptr<IspPlugWatch> m_inner;
    };

    std::mutex m_mutex;
    PlugCallback m_callback;
};

inline std::vector<std::uint8_t> PatternImage(std::size_t size, unsigned seed = 1) {
    std::vector<std::uint8_t> image(size);
    std::mt19937 random(seed);
    for (auto& byte : image) {
        byte = static_cast<std::uint8_t>(random());
    }
    return image;
}

// Polls the event loop until `done` holds or `limit` passes; for what the
// worker thread posts to the window.
template <class Done> bool WaitUntil(Done done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QTest::qWait(2);
    }
    return true;
}

class WindowRig {
public:
    WindowRig() {
        WriteConfig(0);
        ui::SetMessageBoxHook([this](const QString& text, const QString& caption) {
            messages.push_back(text.toStdString() + " / " + caption.toStdString());
            return QMessageBox::Ok;
        });
        ui::SetBeepHook([this](ui::BeepKind kind) { beeps.push_back(kind); });
        ui::SetFileDialogHook([this](const ui::FileDialogRequest& request) {
            fileRequests.push_back(request);
            return chosenFile;
        });
    }
    ~WindowRig() {
        dlg.reset();
        bus.reset();
        ui::SetMessageBoxHook({});
        ui::SetBeepHook({});
        ui::SetFileDialogHook({});
    }

    // config.ini with the simulated chip, the image path and SYS/CHECKSUM.
    void WriteConfig(int storeChecksum, std::uint32_t deviceId = kSimulatedDeviceId) {
        std::string text = "[";
        text += DeviceSection(deviceId);
        text += "]\nFLASH_SIZE=128\nRAM_SIZE=16\n[PATH]\nAPROM=";
        text += ImagePath().string();
        text += "\n[SYS]\nCHECKSUM=";
        text += std::to_string(storeChecksum);
        text += "\n";
        folder.Write("config.ini", text);
    }
    std::filesystem::path ConfigPath() const { return folder.Path() / "config.ini"; }
    std::filesystem::path ImagePath() const { return folder.Path() / "code.bin"; }
    std::string ConfigValue(std::string_view section, std::string_view key) const {
        return ConfigIni(ConfigPath()).Load().Read(section, key);
    }

    void WriteImage(const std::vector<std::uint8_t>& bytes) {
        image = bytes;
        folder.Write("code.bin",
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // The loader; real time makes its erase and time-outs take real time.
    void MakeBus(sim::SimLoaderSettings settings = {}, bool realTime = false) {
        clock = realTime ? static_cast<IspClock*>(&steadyClock) : &manualClock;
        bus = std::make_unique<PlugFiringBus>(std::move(settings), *clock);
    }

    void Open() {
        if (!bus) {
            MakeBus();
        }
        OpenOn(*bus, *clock);
    }
    // The window on another bus (the system's HID devices, say); the loader
    // inspections below see only the simulated bus.
    void OpenOn(IspBus& otherBus, IspClock& otherClock) {
        dlg = std::make_unique<gui::CZendrelDlg>(otherBus, otherClock, LinkTimeouts{}, ConfigPath(),
                                                 (folder.Path() / "palvorn").string());
        dlg->show();
    }

    QString Text(int id) const { return dlg->ItemText(id); }
    bool Enabled(int id) const { return dlg->item(id)->isEnabled(); }
    QColor TextColour(int id) const {
        return dlg->item(id)->palette().color(QPalette::Active, QPalette::WindowText);
    }
    QColor EditColour(int id) const {
        return dlg->item(id)->palette().color(QPalette::Active, QPalette::Text);
    }
    int Bar() const { return dlg->itemAs<QProgressBar>(1008)->value(); }
    bool Busy() const { return dlg->cursor().shape() == Qt::WaitCursor; }

    void Click(int id) { QTest::mouseClick(dlg->item(id), Qt::LeftButton); }

    // Connected, with the images loaded and no command running.
    bool Connected() const {
        return Text(1048) == "Connected" && Text(1000) == "Disconnect" && Enabled(1000) && !Busy();
    }
    bool Disconnected() const {
        return Text(1048) == "Disconnected" && Text(1000) == "Connect" && Enabled(1000) && !Busy();
    }
    bool Ended() const { return !Text(1050).isEmpty() && !Busy(); }

    std::vector<std::uint32_t> Commands() const {
        return bus->sim.Inspect([](const sim::SimulatedLoader& loader) {
            std::vector<std::uint32_t> codes;
            for (const auto& payload : loader.Requests()) {
                codes.push_back(ReadLe32(payload, kCommandOffset));
            }
            return codes;
        });
    }
    int LetGoCount() const {
        return bus->sim.Inspect(
            [](const sim::SimulatedLoader& loader) { return loader.LetGoCount(); });
    }
    std::vector<std::uint8_t> FlashImageArea() const {
        return bus->sim.Inspect(
            [](const sim::SimulatedLoader& loader) { return loader.LastImageArea(); });
    }

    TempFolder folder;
    ManualIspClock manualClock;
    SteadyIspClock steadyClock;
    IspClock* clock = &manualClock;
    std::unique_ptr<PlugFiringBus> bus;
    std::unique_ptr<gui::CZendrelDlg> dlg;
    std::vector<std::uint8_t> image;

    std::vector<std::string> messages;
    std::vector<ui::BeepKind> beeps;
    std::vector<ui::FileDialogRequest> fileRequests;
    QString chosenFile;
};

} // namespace updater::test

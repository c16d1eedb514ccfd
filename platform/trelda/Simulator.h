#pragma once
// The one simulated box behind libTRELDA: the ten SDK operations with their
// checks, armed failures, call log and state file, all under one lock.

#include "BoxModel.h"
#include "CallJournal.h"
#include "Failures.h"
#include "StateBinding.h"

#include <cstdint>
#include <mutex>

namespace trelda_sim {

inline constexpr std::uint32_t kNoBox = 0x80000000u;
inline constexpr std::uint32_t kOpenArgument = 2;

struct SimState {
    BoxModel box;
    Failures failures;
    CallJournal log;
    StateBinding binding;
};

class Simulator {
public:
    // Created at first use; reads TRELDA_SIM_LOG and TRELDA_SIM_STATE then.
    static Simulator& Instance();

    std::uint32_t Open(std::uint32_t arg);
    int GetBoxProperty(std::uint32_t handle, std::uint32_t code, std::uint32_t* value);
    int SetBoxProperty(std::uint32_t handle, std::uint32_t code, std::uint32_t value);
    int GetProperty(std::uint32_t handle, std::uint8_t id, std::uint8_t index, std::uint8_t length,
                    std::uint8_t* buffer);
    int SetProperty(std::uint32_t handle, std::uint8_t id, std::uint8_t index, std::uint8_t length,
                    const std::uint8_t* buffer);
    int GetRegister(std::uint32_t handle, std::uint16_t reg, std::uint16_t* value);
    int SetRegister(std::uint32_t handle, std::uint16_t reg, std::uint16_t value);
    int GetProcAmp(std::uint32_t handle, std::uint32_t code, std::uint32_t* value);
    int SetProcAmp(std::uint32_t handle, std::uint32_t code, std::uint32_t value);
    int GetAllProcAmp(std::uint32_t handle, std::uint8_t* const outs[5]);

    // Runs `f` on the state under the lock (the test controls).
    template <typename F> auto WithState(F&& f) {
        std::lock_guard lock(m_mutex);
        return f(m_state);
    }

private:
    Simulator();
    bool Reaches(std::uint32_t handle) const;
    // After a write call: log it and, when it succeeded, persist the box.
    int FinishWrite(std::string line, bool ok);
    // After a read with a value out: log it with the value (or "value=").
    int FinishValueRead(CallLine line, std::optional<std::uint32_t> read);

    std::mutex m_mutex;
    SimState m_state;
};

} // namespace trelda_sim

/*
 * Answers the SDK calls on one simulated box shared by the whole process. Each call takes the
 * lock, starts a log line with its arguments, runs its checks and ends in one log entry and a
 * result of 1 or 0; Open gives a handle instead. Successful writes pass through FinishWrite, which
 * also saves the box. Among these calls only Open looks at the state file for outside edits, so a
 * caller sees them after opening again.
 */
#include "Simulator.h"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace trelda_sim {

namespace {

constexpr std::size_t kProcAmpOutputs = 5;

int ResultOf(bool ok) {
    return ok ? 1 : 0;
}

} // namespace

Simulator& Simulator::Instance() {
    // The language builds this once even when several threads make the first call together, so the
    // constructor can fill m_state without the lock.
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator() {
    if (const char* log = std::getenv("TRELDA_SIM_LOG"); log != nullptr && *log != '\0') {
        m_state.log.SetFile(log);
    }
    if (const char* state = std::getenv("TRELDA_SIM_STATE"); state != nullptr && *state != '\0') {
        // On failure Bind leaves the box as constructed but keeps the path, so a later Open tries
        // the file again once its stamp differs.
        if (!m_state.binding.Bind(state, m_state.box, m_state.failures.fromFile)) {
            std::fprintf(stderr, "libTRELDA: cannot read the box state %s\n", state);
        }
    }
}

// The plug is tested on every call, not just at Open: a handle obtained earlier stops working
// while the box is detached and works again once it is attached.
bool Simulator::Reaches(std::uint32_t handle) const {
    return handle == kHandle && m_state.box.attached;
}

// SaveAfterChange reports nothing back, so a change that could not be written to disk still
// returns 1 and lives on in memory.
int Simulator::FinishWrite(std::string line, bool ok) {
    m_state.log.Append(std::move(line));
    if (ok) {
        m_state.binding.SaveAfterChange(m_state.box);
    }
    return ResultOf(ok);
}

// The optional carries outcome and value together: a register or property that holds 0 is still a
// success, and only an empty optional gives result 0.
int Simulator::FinishValueRead(CallLine line, std::optional<std::uint32_t> read) {
    if (read) {
        line.Number("value", *read);
    } else {
        line.Empty("value");
    }
    m_state.log.Append(line.Result(ResultOf(read.has_value())));
    return ResultOf(read.has_value());
}

std::uint32_t Simulator::Open(std::uint32_t arg) {
    std::lock_guard lock(m_mutex);
    // The reload has to come before the plug is tested, or an edit of `attached` in the file would
    // take effect one open late.
    m_state.binding.ReloadIfChanged(m_state.box, m_state.failures.fromFile);
    const std::uint32_t handle = arg == kOpenArgument && m_state.box.attached ? kHandle : kNoBox;
    m_state.log.Append(CallLine("TRELDA_OPEN").Number("arg", arg).HandleResult(handle));
    return handle;
}

int Simulator::GetBoxProperty(std::uint32_t handle, std::uint32_t code, std::uint32_t* value) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_GET_BOX_PROPERTY");
    line.Handle(handle).Number("code", code);
    std::optional<std::uint32_t> read;
    // The checks stop at the first that fails, so TakeRead is not asked when the pointer is null
    // or the handle does not reach the box. On failure *value keeps what it held.
    if (value != nullptr && Reaches(handle) && !m_state.failures.TakeRead()) {
        read = m_state.box.BoxProperty(code);
    }
    if (read) {
        *value = *read;
    }
    return FinishValueRead(std::move(line), read);
}

int Simulator::SetBoxProperty(std::uint32_t handle, std::uint32_t code, std::uint32_t value) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_SET_BOX_PROPERTY");
    line.Handle(handle).Number("code", code).Number("value", value);
    const bool ok = Reaches(handle) && !m_state.failures.TakeWrite();
    if (ok) {
        m_state.box.SetBoxProperty(code, value);
    }
    return FinishWrite(line.Result(ResultOf(ok)), ok);
}

int Simulator::GetProperty(std::uint32_t handle, std::uint8_t id, std::uint8_t index,
                           std::uint8_t length, std::uint8_t* buffer) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_GET_MORVIBOX_PROPERTY");
    line.Handle(handle).Number("id", id).Number("index", index).Number("len", length);
    const PropertyKey key{id, index};
    // A null buffer gets length 0, whatever the caller passed, so the span never claims bytes
    // behind a null pointer.
    const std::span<std::uint8_t> out(buffer, buffer != nullptr ? length : 0);
    const bool ok = buffer != nullptr && Reaches(handle) && !m_state.failures.TakeRead() &&
                    !m_state.failures.PropertyReadFails(key) && m_state.box.ReadProperty(key, out);
    line.Bytes("data", ok ? std::span<const std::uint8_t>(out) : std::span<const std::uint8_t>());
    m_state.log.Append(line.Result(ResultOf(ok)));
    return ResultOf(ok);
}

int Simulator::SetProperty(std::uint32_t handle, std::uint8_t id, std::uint8_t index,
                           std::uint8_t length, const std::uint8_t* buffer) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_SET_MORVIBOX_PROPERTY");
    line.Handle(handle).Number("id", id).Number("index", index).Number("len", length);
    const std::span<const std::uint8_t> bytes(buffer, buffer != nullptr ? length : 0);
    // Logged ahead of the checks, so a refused write still shows the bytes it carried.
    line.Bytes("data", bytes);
    const bool ok = buffer != nullptr && Reaches(handle) && !m_state.failures.TakeWrite() &&
                    m_state.box.WriteProperty({id, index}, bytes);
    return FinishWrite(line.Result(ResultOf(ok)), ok);
}

int Simulator::GetRegister(std::uint32_t handle, std::uint16_t reg, std::uint16_t* value) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_GET_MORVIBOX_REG");
    line.Handle(handle).Number("reg", reg);
    std::optional<std::uint16_t> read;
    if (value != nullptr && Reaches(handle) && !m_state.failures.TakeRead() &&
        !m_state.failures.RegisterReadFails(reg)) {
        read = m_state.box.Register(reg);
    }
    if (read) {
        *value = *read;
    }
    return FinishValueRead(std::move(line), read);
}

int Simulator::SetRegister(std::uint32_t handle, std::uint16_t reg, std::uint16_t value) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_SET_MORVIBOX_REG");
    line.Handle(handle).Number("reg", reg).Number("value", value);
    // The box comes last in the chain: a wrong handle or an armed failure leaves the register
    // untouched, and a register the box itself refuses is not saved either.
    const bool ok =
        Reaches(handle) && !m_state.failures.TakeWrite() && m_state.box.SetRegister(reg, value);
    return FinishWrite(line.Result(ResultOf(ok)), ok);
}

int Simulator::GetProcAmp(std::uint32_t handle, std::uint32_t code, std::uint32_t* value) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_GET_VIDEO_PROC_AMP");
    line.Handle(handle).Number("code", code);
    std::optional<std::uint32_t> read;
    if (value != nullptr && Reaches(handle) && !m_state.failures.TakeRead()) {
        read = m_state.box.ProcAmpByCode(code);
    }
    if (read) {
        *value = *read;
    }
    return FinishValueRead(std::move(line), read);
}

int Simulator::SetProcAmp(std::uint32_t handle, std::uint32_t code, std::uint32_t value) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_SET_VIDEO_PROC_AMP");
    line.Handle(handle).Number("code", code).Number("value", value);
    const bool ok = Reaches(handle) && !m_state.failures.TakeWrite() &&
                    m_state.box.SetProcAmpByCode(code, value);
    return FinishWrite(line.Result(ResultOf(ok)), ok);
}

int Simulator::GetAllProcAmp(std::uint32_t handle, std::uint8_t* const outs[5]) {
    std::lock_guard lock(m_mutex);
    CallLine line("TRELDA_GET_MORVIBOX_PROC_AMP");
    line.Handle(handle);
    bool ok = Reaches(handle);
    for (std::size_t i = 0; i < kProcAmpOutputs; ++i) {
        // All five pointers are tested before the armed failure is taken and before anything is
        // stored, so one null pointer fails the call without filling some of the outputs.
        ok = ok && outs[i] != nullptr;
    }
    ok = ok && !m_state.failures.TakeRead();
    if (ok) {
        const ProcAmpValues& values = m_state.box.procAmp;
        // Callers depend on this order: outs[0] receives brightness and outs[4] sharpness, and the
        // log lists the bytes the same way.
        const std::uint8_t bytes[kProcAmpOutputs] = {values.brightness, values.contrast, values.hue,
                                                     values.saturation, values.sharpness};
        for (std::size_t i = 0; i < kProcAmpOutputs; ++i) {
            *outs[i] = bytes[i];
        }
        line.Bytes("data", bytes);
    } else {
        line.Empty("data");
    }
    m_state.log.Append(line.Result(ResultOf(ok)));
    return ResultOf(ok);
}

} // namespace trelda_sim

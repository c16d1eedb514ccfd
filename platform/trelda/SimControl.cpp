// The test controls of the simulated box (TreldaSim.h).

#include "TreldaSim.h"

#include "Simulator.h"

namespace trelda_sim {

namespace {

// The controls below all reach the box through this helper, because BoxModel does no locking
// itself and leaves that to the Simulator. The plain auto return type yields a value, so callers
// get copies and no reference into the shared state.
template <typename F> auto WithState(F&& f) {
    return Simulator::Instance().WithState(std::forward<F>(f));
}

} // namespace

void Reset() {
    WithState([](SimState& state) {
        state.box = BoxModel();
        state.failures = Failures();
        // Empties the lines in memory only; a log file that was set stays in use.
        state.log.Clear();
        state.binding.Unbind();
    });
}

void SetAttached(bool attached) {
    WithState([&](SimState& state) { state.box.attached = attached; });
}

bool IsAttached() {
    return WithState([](SimState& state) { return state.box.attached; });
}

void SetIdentity(const Identity& identity) {
    WithState([&](SimState& state) { state.box.identity = identity; });
}

Identity GetIdentity() {
    return WithState([](SimState& state) { return state.box.identity; });
}

void SetProperty(std::uint8_t id, std::uint8_t index, const std::vector<std::uint8_t>& bytes) {
    // Goes past the SDK's write rules: it can create records, runs no command for id 1, and does
    // not copy the super resolution mode from index 1 to index 0. Sync delays must be given as
    // reported, low byte first.
    WithState([&](SimState& state) { state.box.SetStoredProperty({id, index}, bytes); });
}

std::optional<std::vector<std::uint8_t>> Property(std::uint8_t id, std::uint8_t index) {
    // Returns the record at its own length, without the zero padding of an SDK read.
    return WithState([&](SimState& state) { return state.box.StoredProperty({id, index}); });
}

bool SetRegister(std::uint16_t reg, std::uint16_t value) {
    // False for an address outside the register file, such as 28.
    return WithState([&](SimState& state) { return state.box.SetRegister(reg, value); });
}

std::optional<std::uint16_t> Register(std::uint16_t reg) {
    return WithState([&](SimState& state) { return state.box.Register(reg); });
}

void SetProcAmp(const ProcAmpValues& values) {
    // Assigns all the values at once, so sharpness, which SDK writes cannot change, can be set
    // here.
    WithState([&](SimState& state) { state.box.procAmp = values; });
}

ProcAmpValues ProcAmp() {
    return WithState([](SimState& state) { return state.box.procAmp; });
}

void FailPropertyReads(std::uint8_t id, std::uint8_t index, bool fail) {
    WithState([&](SimState& state) {
        // Only the controls' own set is edited. Turning a failure off here leaves the read failing
        // if the state file names the same property.
        auto& set = state.failures.fromControls.properties;
        if (fail) {
            set.insert({id, index});
        } else {
            set.erase({id, index});
        }
    });
}

void FailRegisterReads(std::uint16_t reg, bool fail) {
    WithState([&](SimState& state) {
        auto& set = state.failures.fromControls.registers;
        if (fail) {
            set.insert(reg);
        } else {
            set.erase(reg);
        }
    });
}

void FailNextReads(unsigned count) {
    // Replaces the remaining count instead of adding to it, so 0 disarms the failures.
    WithState([&](SimState& state) { state.failures.nextReads = count; });
}

void FailNextWrites(unsigned count) {
    WithState([&](SimState& state) { state.failures.nextWrites = count; });
}

std::vector<std::string> CallLog() {
    return WithState([](SimState& state) { return state.log.Lines(); });
}

void ClearCallLog() {
    WithState([](SimState& state) { state.log.Clear(); });
}

void SetLogFile(const std::filesystem::path& path) {
    // An empty path stops the writing to a file; lines are still kept in memory.
    WithState([&](SimState& state) { state.log.SetFile(path); });
}

bool UseStateFile(const std::filesystem::path& path) {
    return WithState([&](SimState& state) {
        return state.binding.Bind(path, state.box, state.failures.fromFile);
    });
}

bool LoadStateFile(const std::filesystem::path& path) {
    return WithState([&](SimState& state) {
        std::error_code error;
        // The error_code overload makes a path that cannot be examined count as missing instead of
        // throwing out of the control.
        if (!std::filesystem::exists(path, error)) {
            return false;
        }
        return StateBinding::Load(path, state.box, state.failures.fromFile);
    });
}

bool SaveStateFile(const std::filesystem::path& path) {
    return WithState([&](SimState& state) {
        // Saving comes first: a failed save must not be noted as written, and the comparison below
        // needs the file to exist.
        if (!StateBinding::SaveWhole(path, state.box)) {
            return false;
        }
        std::error_code error;
        // Compares the files themselves, not the spelling of the paths, so a relative path or a
        // link to the bound file also counts. If the comparison fails, it yields false and the
        // binding is not told.
        if (state.binding.IsBound() &&
            std::filesystem::equivalent(path, state.binding.Path(), error)) {
            state.binding.NoteWritten(state.box);
        }
        return true;
    });
}

} // namespace trelda_sim

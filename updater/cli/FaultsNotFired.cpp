#include "FaultsNotFired.h"

namespace updater::cli {

void ReportFaultsNotFired(const sim::SimIspBus& bus, const std::string& who, std::FILE* err) {
    for (std::size_t k = 0; k < bus.LoaderCount(); ++k) {
        const auto waiting =
            bus.Inspect(k, [](const auto& loader) { return loader.FaultsNotFired(); });
        if (waiting.empty()) {
            continue;
        }
        std::string list;
        for (const auto& fault : waiting) {
            list += (list.empty() ? "" : ", ") + sim::FaultText(fault);
        }
        const std::string where = bus.LoaderCount() == 1 ? "" : " on " + bus.NodeOf(k);
        std::fprintf(err, "%s: simulated faults that never fired%s: %s\n", who.c_str(),
                     where.c_str(), list.c_str());
    }
}

} // namespace updater::cli

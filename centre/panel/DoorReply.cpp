#include "DoorReply.h"

#include "Door.h"

namespace panel {

int StatusOf(const SetResult& result) {
    if (result.ok) {
        return 200;
    }
    if (result.reason == kReasonTimeout) {
        return 504;
    }
    if (result.reason == Word(agent::ReasonWord(agent::Reason::Invalid)) ||
        result.reason == Word(agent::ReasonWord(agent::Reason::ReadOnly))) {
        return 422;
    }
    return 409;
}

int StatusOf(const SetResults& results) {
    // A refusal the request itself earns (422) says more than "not now".
    int status = 200;
    for (const SetResult& result : results) {
        const int own = StatusOf(result);
        if (own == 422 || status == 200) {
            status = own;
        }
    }
    return status;
}

QJsonObject ResultJson(const SetResult& result) {
    if (result.ok) {
        return {{QStringLiteral("ok"), true}, {QStringLiteral("state"), result.state}};
    }
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("reason"), result.reason},
            {QStringLiteral("error"), result.error}};
}

} // namespace panel

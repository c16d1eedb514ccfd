#pragma once
// The texts that tell boxes apart in the fleet's table and on /metrics, by
// name: host, model, edition, variant, input_format, input_color,
// output_format and firmware. Each comes from the box's info, or, for an
// info without it, from the same text among the box's settings (an agent
// that publishes values but no info yet); output_format only from its
// setting. The page receives where each comes from (/api/panel's "texts"),
// so that it names no info field and no key.

#include "Fleet.h"

#include <QJsonArray>
#include <QList>
#include <QString>

namespace panel {

struct BoxTextSource {
    QString name;      // the text's name in "shown" and as a label of /metrics
    QString infoField; // in the box's info; empty for a text only a setting has
    QString key;       // the setting with the same text; empty for none
};

// In the order above.
const QList<BoxTextSource>& BoxTextSources();

// The text of `source` for `box`; empty when neither gives one.
QString BoxText(const BoxPicture& box, const BoxTextSource& source);

// The sources for the page: [{"name","info","key"}], "info" and "key" only
// where there is one.
QJsonArray BoxTextSourcesJson();

} // namespace panel

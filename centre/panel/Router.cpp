#include "Router.h"

namespace panel {

void Router::Add(Route route) {
    Row row{std::move(route), {}};
    for (const QString& segment : row.route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const bool argument =
            segment.startsWith(QLatin1Char('<')) && segment.endsWith(QLatin1Char('>'));
        row.segments.append(argument ? QString() : segment);
    }
    m_rows.push_back(std::move(row));
}

Router::Found Router::Find(QHttpServerRequest::Method method, const QStringList& path) const {
    Found found;
    for (const Row& row : m_rows) {
        if (row.segments.size() != path.size()) {
            continue;
        }
        QStringList arguments;
        bool matches = true;
        for (qsizetype i = 0; i < path.size() && matches; ++i) {
            if (row.segments[i].isNull()) {
                arguments.append(path[i]);
            } else {
                matches = row.segments[i] == path[i];
            }
        }
        if (!matches) {
            continue;
        }
        found.methods.append(row.route.method);
        if (row.route.method == method && found.route == nullptr) {
            found.route = &row.route;
            found.arguments = arguments;
        }
    }
    return found;
}

QByteArray MethodNames(const QList<QHttpServerRequest::Method>& methods) {
    using Method = QHttpServerRequest::Method;
    QList<QByteArray> names;
    for (const Method method : methods) {
        switch (method) {
        case Method::Get:
            names << "GET";
            break;
        case Method::Post:
            names << "POST";
            break;
        case Method::Put:
            names << "PUT";
            break;
        case Method::Delete:
            names << "DELETE";
            break;
        case Method::Patch:
            names << "PATCH";
            break;
        case Method::Head:
            names << "HEAD";
            break;
        default:
            break;
        }
    }
    return names.join(", ");
}

} // namespace panel

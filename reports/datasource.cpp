#include "reports/datasource.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace reports {

QVariant variantFromJson(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant(QMetaType(QMetaType::QString));   // a null value, not an unknown field
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        // whole numbers that a double holds exactly are integers; the range is checked before the
        // conversion, which is undefined for doubles beyond 64 bits
        const double d = v.toDouble();
        if (std::fabs(d) < 9.0e15 && d == std::trunc(d))
            return qint64(d);
        return d;
    }
    case QJsonValue::String: {
        const QString s = v.toString();
        static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        static const QRegularExpression dateTime(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?$"));
        static const QRegularExpression time(QStringLiteral("^\\d{2}:\\d{2}(:\\d{2})?$"));
        if (date.match(s).hasMatch()) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid())
                return d;
        } else if (dateTime.match(s).hasMatch()) {
            QString iso = s;
            iso[10] = QLatin1Char('T');
            const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
            if (dt.isValid())
                return dt;
        } else if (time.match(s).hasMatch()) {
            const QTime t = QTime::fromString(s, s.size() == 5 ? QStringLiteral("HH:mm")
                                                               : QStringLiteral("HH:mm:ss"));
            if (t.isValid())
                return t;
        }
        return s;
    }
    default:
        return QVariant();
    }
}

// A row keeps only the values it has, so that rows with different keys cost what the file holds
// (50,000 rows of one key each must not become a table of 50,000 x 50,000 cells).
std::shared_ptr<JsonDataSource> JsonDataSource::fromJson(const QJsonArray &rows)
{
    auto src = std::make_shared<JsonDataSource>();
    for (const QJsonValue &r : rows) {
        const QJsonObject o = r.toObject();
        Row row;
        row.reserve(o.size());
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key().toLower();
            auto idx = src->m_index.constFind(key);
            if (idx == src->m_index.constEnd()) {
                idx = src->m_index.insert(key, int(src->m_fields.size()));
                src->m_fields << it.key();
            }
            row.push_back({*idx, variantFromJson(it.value())});
        }
        std::stable_sort(row.begin(), row.end(),
                  [](const Cell &a, const Cell &b) { return a.first < b.first; });
        // a key written twice in different case keeps its first value
        row.erase(std::unique(row.begin(), row.end(),
                              [](const Cell &a, const Cell &b) { return a.first == b.first; }),
                  row.end());
        src->m_rows.push_back(std::move(row));
    }
    return src;
}

void JsonDataSource::setFields(const QStringList &fields)
{
    m_fields = fields;
    m_index.clear();
    for (int i = 0; i < m_fields.size(); ++i)
        m_index.insert(m_fields.at(i).toLower(), i);
}

void JsonDataSource::addRow(const QVariantList &values)
{
    Row row;
    row.reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        row.push_back({i, values.at(i)});
    m_rows.push_back(std::move(row));
}

int JsonDataSource::indexOf(const QString &field) const
{
    return m_index.value(field.toLower(), -1);
}

QVariant JsonDataSource::value(int row, const QString &field) const
{
    const int c = indexOf(field);
    if (c < 0 || row < 0 || row >= int(m_rows.size()))
        return QVariant();
    const Row &r = m_rows[size_t(row)];
    // rows written with every field are found at their own index; others by a search
    if (c < int(r.size()) && r[size_t(c)].first == c)
        return r[size_t(c)].second;
    const auto it = std::lower_bound(r.begin(), r.end(), c,
                                     [](const Cell &a, int key) { return a.first < key; });
    if (it != r.end() && it->first == c)
        return it->second;
    return QVariant(QMetaType(QMetaType::QString));   // a field this row does not have: null
}

} // namespace reports

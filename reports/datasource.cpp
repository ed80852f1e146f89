#include "reports/datasource.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTime>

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
        const double d = v.toDouble();
        if (d == double(qint64(d)) && qAbs(d) < 9.0e15)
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

std::shared_ptr<JsonDataSource> JsonDataSource::fromJson(const QJsonArray &rows)
{
    auto src = std::make_shared<JsonDataSource>();
    QStringList fields;
    for (const QJsonValue &r : rows) {
        const QJsonObject o = r.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!fields.contains(it.key(), Qt::CaseInsensitive))
                fields << it.key();
    }
    src->setFields(fields);
    for (const QJsonValue &r : rows) {
        const QJsonObject o = r.toObject();
        QVariantList values;
        values.reserve(fields.size());
        for (const QString &f : fields)
            values << (o.contains(f) ? variantFromJson(o.value(f))
                                     : QVariant(QMetaType(QMetaType::QString)));
        src->addRow(values);
    }
    return src;
}

void JsonDataSource::setFields(const QStringList &fields)
{
    m_fields = fields;
}

void JsonDataSource::addRow(const QVariantList &values)
{
    m_rows.push_back(values);
}

int JsonDataSource::indexOf(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant JsonDataSource::value(int row, const QString &field) const
{
    const int c = indexOf(field);
    if (c < 0 || row < 0 || row >= m_rows.size())
        return QVariant();
    const QVariantList &r = m_rows.at(row);
    return c < r.size() ? r.at(c) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace reports

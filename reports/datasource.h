#pragma once
// What a report reads its rows from. The engine knows nothing of the client cache or of JSON: it asks a
// DataSource for rows and named values. Field names are matched without regard to case, the way the
// database hands them out.

#include <QHash>
#include <QJsonArray>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace reports {

class DataSource
{
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    // An invalid QVariant for an unknown field or a row out of range; a null variant for a null value.
    virtual QVariant value(int row, const QString &field) const = 0;
};

// Rows held in memory: what vesk-report and the tests feed a template with.
class JsonDataSource : public DataSource
{
public:
    JsonDataSource() = default;
    // An array of row objects (field name -> value). Strings in ISO form ("2012-05-03",
    // "2012-05-03T14:30:00", "14:30" / "14:30:00") become dates, date-times and times, so that date
    // formats apply to them.
    static std::shared_ptr<JsonDataSource> fromJson(const QJsonArray &rows);

    void setFields(const QStringList &fields);
    void addRow(const QVariantList &values);   // in the order of setFields()

    int rowCount() const override { return int(m_rows.size()); }
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(int row, const QString &field) const override;

private:
    using Cell = std::pair<int, QVariant>;   // field index, value
    using Row = std::vector<Cell>;           // by field index
    int indexOf(const QString &field) const;
    QStringList m_fields;
    QHash<QString, int> m_index;             // lower-case name -> field index
    std::vector<Row> m_rows;
};

// A JSON value as the engine wants it (see fromJson).
QVariant variantFromJson(const QJsonValue &v);

} // namespace reports

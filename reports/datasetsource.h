#pragma once
// A client cache as a report's data source: rows as the cache shows them (filter applied), data,
// calculated and lookup fields alike. The cache must outlive the report's preparing.

#include "reports/datasource.h"

#include <memory>

namespace dataset {
class DataSet;
}

namespace reports {

class DataSetSource : public DataSource
{
public:
    explicit DataSetSource(const dataset::DataSet *ds) : m_ds(ds) {}
    static std::shared_ptr<DataSetSource> of(const dataset::DataSet *ds)
    {
        return std::make_shared<DataSetSource>(ds);
    }

    int rowCount() const override;
    QStringList fieldNames() const override;
    QVariant value(int row, const QString &field) const override;

private:
    const dataset::DataSet *m_ds;
};

} // namespace reports

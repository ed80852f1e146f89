/*
 * Gives a report the rows of a client cache, which it does not own; a null or inactive cache reads
 * as one with no rows.
 */
#include "reports/datasetsource.h"

#include "dataset/dataset.h"

namespace reports {

int DataSetSource::rowCount() const
{
    return m_ds && m_ds->isActive() ? m_ds->recordCount() : 0;
}

QStringList DataSetSource::fieldNames() const
{
    return m_ds ? m_ds->fieldNames() : QStringList();
}

QVariant DataSetSource::value(int row, const QString &field) const
{
    if (!m_ds || !m_ds->isActive())
        return QVariant();
    const int index = m_ds->fieldIndex(field);
    if (index < 0 || row < 0 || row >= m_ds->recordCount())
        return QVariant();
    const dbaccess::Value v = m_ds->value(row, index);
    // A typed null is valid but null, which toNumber() takes as 0.
    if (v.isNull())
        return QVariant(QMetaType(QMetaType::QString));   // null, not an unknown field
    return v.toVariant();
}

} // namespace reports

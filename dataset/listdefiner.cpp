#include "listdefiner.h"

#include "dataset.h"

namespace dataset {

void ListDefiner::operator()(DataSet &ds, const char *name, const QString &sql, const char *keyFields,
                             const char *table) const
{
    ds.setObjectName(name);
    ds.setConnection(m_con);
    ds.setSql(sql);
    if (keyFields)
        ds.setKeyFields(keyFields);
    if (table)
        ds.setTableName(table);
}

} // namespace dataset

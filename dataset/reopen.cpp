/*
 * Closes a list, sets its parameters and opens it again, in that order so the opening uses the new
 * values; also reads the current row's ID.
 */
#include "dataset/reopen.h"

namespace dataset {

void reopen(DataSet &ds, const QString &param, const dbaccess::Value &v)
{
    ds.close();
    ds.setParam(param, v);
    ds.open();
}

void reopen(DataSet &ds, std::initializer_list<std::pair<QString, dbaccess::Value>> params)
{
    ds.close();
    for (const auto &[name, value] : params)
        ds.setParam(name, value);
    ds.open();
}

dbaccess::Value idOf(DataSet &ds, const dbaccess::Value &none)
{
    return ds.isActive() && !ds.isEmpty() ? ds.field("ID").value() : none;
}

} // namespace dataset

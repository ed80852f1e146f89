#pragma once
// Declares the lists of a screen or a data module on one connection: the list's name, its statement
// and, for a list that is written back or found again by its key, the key fields and the table.
//
//   const dataset::ListDefiner def(m_con);
//   def(cdsBlend, "cdsBlend", "select * from OD_BLEND where ID=:idb", "ID", "OD_BLEND");
//   def(cdsGrade, "cdsGrade", "select * from OD_GRADE");

#include <QString>

namespace dbaccess { class Connection; }

namespace dataset {

class DataSet;

class ListDefiner
{
public:
    explicit ListDefiner(dbaccess::Connection *con) : m_con(con) {}

    void operator()(DataSet &ds, const char *name, const QString &sql, const char *keyFields = nullptr,
                    const char *table = nullptr) const;

private:
    dbaccess::Connection *m_con;
};

} // namespace dataset

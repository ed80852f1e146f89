#pragma once
// Declares the lists of a screen or a data module on one connection: the list's name, its statement
// and, for a list that is written back or found again by its key, the key fields and the table.
//
//   const DefineList def(m_con);
//   def(cdsBlend, "cdsBlend", "select * from OD_BLEND where ID=:idb", "ID", "OD_BLEND");
//   def(cdsGrade, "cdsGrade", "select * from OD_GRADE");

#include <QString>

namespace dataset { class DataSet; }
namespace dbaccess { class Connection; }

class DefineList
{
public:
    explicit DefineList(dbaccess::Connection *con) : m_con(con) {}

    void operator()(dataset::DataSet &ds, const char *name, const QString &sql, const char *keyFields = nullptr,
                    const char *table = nullptr) const;

private:
    dbaccess::Connection *m_con;
};

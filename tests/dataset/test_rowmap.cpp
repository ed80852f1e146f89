// The rows of a grouped and filtered list as a grid maps them, without a grid: groups per level in
// preorder, rows of equal keys in the list's order, the filter, closed groups.

#include "dataset/rowmap.h"

#include <QtTest>

using dataset::RowMap;
using dbaccess::Value;

namespace {
// Bales of a shift: the blend (codes with letters, one written in small letters, one bale without a
// blend), the grade (numbers: 9 before 10), and whether the bale is deleted.
struct Bale
{
    Value blend;
    Value grade;
    bool deleted;
};
const std::vector<Bale> kBales = {
    {Value(QString("A12")), Value(10), false},   // 0
    {Value(QString("B7")), Value(9), false},     // 1
    {Value(QString("a12")), Value(9), false},    // 2
    {Value(), Value(10), false},                 // 3
    {Value(QString("A12")), Value(10), true},    // 4 deleted beside its live twin
    {Value(QString("A12")), Value(9), false},    // 5
    {Value(QString("B7")), Value(10), false},    // 6
    {Value(QString("A12")), Value(10), false},   // 7
};

RowMap::Source source(int levels, bool liveOnly)
{
    RowMap::Source s;
    s.rows = int(kBales.size());
    if (liveOnly)
        s.keep = [](int r) { return !kBales[size_t(r)].deleted; };
    s.levels = levels;
    s.key = [](int r, int level) { return level == 0 ? kBales[size_t(r)].blend : kBales[size_t(r)].grade; };
    return s;
}

// The entries as text: "g<level>:<key>" for a group row, the list's row number for a data row.
QStringList shown(const RowMap &m)
{
    QStringList out;
    for (const RowMap::Entry &e : m.entries()) {
        if (e.group) {
            const RowMap::Group &g = m.groups()[size_t(e.ref)];
            out << QString("g%1:%2").arg(g.level).arg(g.key.isNull() ? QString("-") : g.key.toString());
        } else {
            out << QString::number(e.ref);
        }
    }
    return out;
}
} // namespace

class TestRowMap : public QObject
{
    Q_OBJECT

private slots:
    void groupsInPreorder();
    void equalKeysKeepTheListOrder();
    void filterAndClosedGroups();
    void filterAlone();
};

// Two levels: the bale without a blend first, blends without regard to case ("A12" and "a12" are one
// group), grades by number (9 before 10); each group's rows in the list's order.
void TestRowMap::groupsInPreorder()
{
    RowMap m;
    m.build(source(2, true));
    QCOMPARE(shown(m), (QStringList{"g0:-", "g1:10", "3",
                                    "g0:a12", "g1:9", "2", "5", "g1:10", "0", "7",
                                    "g0:B7", "g1:9", "1", "g1:10", "6"}));
    QCOMPARE(m.rows(), (std::vector<int>{3, 2, 5, 0, 7, 1, 6}));
    const RowMap::Group &a12 = m.groups()[2];
    QCOMPARE(a12.key.toString(), QString("a12"));   // the key of its first row in group order
    QCOMPARE(a12.end - a12.begin, 4);
    QCOMPARE(a12.parent, -1);
    const RowMap::Group &a12grade10 = m.groups()[4];
    QCOMPARE(a12grade10.parent, 2);
    QCOMPARE(std::vector<int>(m.rows().begin() + a12grade10.begin, m.rows().begin() + a12grade10.end),
             (std::vector<int>{0, 7}));
    QVERIFY(a12grade10.path.startsWith(a12.path));
    QCOMPARE(m.entryOf(7), 9);
    QCOMPARE(m.entryOf(4), -1); // deleted: filtered out
}

// One level: repeated keys keep the order of the list among themselves, whatever the map held before.
void TestRowMap::equalKeysKeepTheListOrder()
{
    RowMap m;
    RowMap::Source s = source(1, false);
    s.key = [](int r, int) { return kBales[size_t(r)].grade; };
    m.build(s);
    QCOMPARE(m.rows(), (std::vector<int>{1, 2, 5, 0, 3, 4, 6, 7}));
    m.build(s);
    QCOMPARE(m.rows(), (std::vector<int>{1, 2, 5, 0, 3, 4, 6, 7}));
    QCOMPARE(m.groups().size(), size_t(2));
}

// A closed group shows its row but not what is under it; the rows under it are not in the view, yet
// still among the kept rows (for summaries).
void TestRowMap::filterAndClosedGroups()
{
    RowMap m;
    m.build(source(2, true));
    const QString a12 = m.groups()[2].path;
    const QString b7grade9 = m.groups()[6].path;
    m.build(source(2, true), {a12, b7grade9});
    QCOMPARE(shown(m), (QStringList{"g0:-", "g1:10", "3", "g0:a12", "g0:B7", "g1:9", "g1:10", "6"}));
    QCOMPARE(m.entryOf(5), -1);
    QCOMPARE(m.entryOf(1), -1);
    QCOMPARE(m.entryOf(6), 7);
    QCOMPARE(m.rows().size(), size_t(7));
}

// Without groups the kept rows in the list's order, one entry each.
void TestRowMap::filterAlone()
{
    RowMap m;
    m.build(source(0, true));
    QCOMPARE(shown(m), (QStringList{"0", "1", "2", "3", "5", "6", "7"}));
    QCOMPARE(m.entryOf(5), 4);
    QCOMPARE(m.entryOf(4), -1);
    QCOMPARE(m.mappedRows(), 8);
    QVERIFY(m.groups().empty());
}

QTEST_GUILESS_MAIN(TestRowMap)
#include "test_rowmap.moc"

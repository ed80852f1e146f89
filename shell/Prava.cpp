/*
 * Reopens the rights query for one form and the current role, and tests a screen's flags before an
 * insert, update or delete. The tests read the ScreenRights they are given, not the query, so
 * loading alone does not change their answer.
 */
#include "Prava.h"

#include "Interaction.h"
#include "OD_DM.h"

void loadRoleRights(const QString &programName)
{
    dataset::DataSet &sel = DM_OD->cdsProveraSelect;
    dataset::DataSet &role = DM_OD->cdsProveraRole;
    // Closed first, so that open() below runs the query with the new parameters.
    sel.close();
    sel.setParam("formName", programName);
    int rola = 0;
    // With the role list closed or empty, the query runs with role 0.
    if (role.isActive() && !role.isEmpty())
        rola = role.field("ID_ROLE").asInt();
    sel.setParam("rola", rola);
    sel.open();
}

bool hasRight(const ScreenRights &rights, Right right)
{
    switch (right) {
    case Right::Insert:
        return rights.PravoInsert;
    case Right::Update:
        return rights.PravoUpdate;
    case Right::Delete:
        return rights.PravoDelete;
    }
    return false;
}

QString noRightText(Right right)
{
    switch (right) {
    case Right::Insert:
        return QStringLiteral("Nemate prava da dodate podatke!");
    case Right::Update:
        return QStringLiteral("Nemate prava da menjate podatke!");
    case Right::Delete:
        return QStringLiteral("Nemate prava da brisete podatke!");
    }
    return {};
}

bool requireRight(const ScreenRights &rights, Right right)
{
    if (hasRight(rights, right))
        return true;
    interaction().information(noRightText(right));
    return false;
}

/*
 * Reopens cdsProveraSelect for the program name and the current ID_ROLE, with role 0 when
 * cdsProveraRole is closed or empty.
 */
#include "Prava.h"

#include "OD_DM.h"

void loadRoleRights(const QString &programName)
{
    dataset::DataSet &sel = DM_OD->cdsProveraSelect;
    dataset::DataSet &role = DM_OD->cdsProveraRole;
    sel.close();
    sel.setParam("formName", programName);
    int rola = 0;
    if (role.isActive() && !role.isEmpty())
        rola = role.field("ID_ROLE").asInt();
    sel.setParam("rola", rola);
    sel.open();
}

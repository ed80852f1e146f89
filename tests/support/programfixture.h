#pragma once
// The program-wide objects a screen test needs, made as the program makes them: a copy of the demo
// database, Korisnik, DM_OD loaded on it, fmGlavna shown with the administrator logged in (so the menu's
// right tests pass), the lookup module and the program's hidden forms. Everything goes in the destructor.

#include "testsupport.h"

#include <functional>
#include <memory>
#include <optional>

class ScriptedInteraction;

namespace testsupport {

class ProgramFixture
{
public:
    struct Options
    {
        TestDb::Kind database = TestDb::Demo;
        // Runs on the test's database before the program attaches (fixture rows, triggers: a
        // connection takes the triggers that exist when it attaches).
        std::function<void(TestDb &)> prepare;
        bool sharedLists = true;  // DM_OD loads its lists (else it only connects: an empty database)
        bool mainWindow = true;   // fmGlavna
        bool login = true;        // open the administrator's worker row and the role list
        bool programForms = true; // the hidden base forms, pick list and pop-ups (else the lookup module)
        bool showMain = true;     // fmGlavna shown (its show handler opens the role list)
        // Another database to attach to instead of a copy of its own (a server the test runs itself);
        // db() is then not available.
        std::optional<dbaccess::ConnectionConfig> attachTo;
    };
    // Just the data module on a database: no window, no login, no forms.
    static Options dataModuleOnly(TestDb::Kind kind = TestDb::Demo)
    {
        Options o;
        o.database = kind;
        o.sharedLists = kind == TestDb::Demo;
        o.mainWindow = o.login = o.programForms = o.showMain = false;
        return o;
    }
    ProgramFixture();
    explicit ProgramFixture(Options o);
    ~ProgramFixture();

    TestDb &db() { return *m_db; }
    int count(const QString &sql) { return m_db->scalar(sql).toInt(); }

private:
    std::unique_ptr<TestDb> m_db;
    Options m_options;
};

} // namespace testsupport

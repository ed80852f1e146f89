#pragma once
// The program-wide objects a screen test needs, made as the program makes them: a copy of the demo
// database, Korisnik, DM_OD loaded on it, fmGlavna shown with the administrator logged in (so the menu's
// right tests pass), the lookup module and the program's hidden forms. Everything goes in the destructor.

#include "testsupport.h"

#include <memory>

class ScriptedInteraction;

namespace testsupport {

class ProgramFixture
{
public:
    struct Options
    {
        bool login = true;        // open the administrator's worker row and the role list
        bool programForms = true; // the hidden base forms, pick list and pop-ups
        bool showMain = true;     // fmGlavna shown (its show handler opens the role list)
    };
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

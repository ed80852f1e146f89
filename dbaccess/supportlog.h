#pragma once
// The workstation's log for support: one line per event, with the time, the workstation (host name),
// the user, the screen, the kind of event and its text, in $XDG_STATE_HOME/vesk/vesk.log
// (~/.local/state/vesk/vesk.log). The file is kept under a size cap: when it is full it becomes
// vesk.log.1 (the one older file kept) and a new one starts. Where the session has a journal
// (JOURNAL_STREAM set: standard error goes to journald) each line goes to standard error as well.
//
// Nothing secret is written: every password the program holds is registered with addSecret() and
// blanked out of every line, and statement texts lose their string literals.
//
// Settings, in the [Log] section of the connection settings file:
//   StatementTimings=True   every statement's run time (its text without literals), for diagnosis
//   MaxSizeKB=1024          the size cap of vesk.log

#include <QString>

#include <functional>

namespace supportlog {

// Kinds of lines.
inline const QString kStart = QStringLiteral("start");
inline const QString kEnd = QStringLiteral("kraj");
inline const QString kLogin = QStringLiteral("prijava");
inline const QString kLoginRefused = QStringLiteral("prijava odbijena");
inline const QString kLogout = QStringLiteral("odjava");
inline const QString kMessage = QStringLiteral("poruka");
inline const QString kSaveFailed = QStringLiteral("snimanje nije uspelo");
inline const QString kPrintFailed = QStringLiteral("stampa nije uspela");
inline const QString kServerLost = QStringLiteral("server izgubljen");
inline const QString kServerBack = QStringLiteral("server ponovo dostupan");
inline const QString kScale = QStringLiteral("vaga");
inline const QString kStatement = QStringLiteral("naredba");

// The program's version (the project's).
QString version();

// Where the log is written: $XDG_STATE_HOME/vesk/vesk.log, else ~/.local/state/vesk/vesk.log.
QString filePath();

// Reads the [Log] settings of the given settings file (the connection settings); called at start.
void configure(const QString &settingsFile);
void setStatementTimings(bool on);
bool statementTimings();
// The size cap of vesk.log in bytes (at least 4 KiB).
void setMaxBytes(qint64 bytes);

// The user named on each line from now on (empty: none logged in).
void setUser(const QString &user);
QString user();
// Names the screen the user is in for each line (the shell installs it).
void setScreenProvider(std::function<QString()> provider);

// A text that must never appear in the log (a password): blanked out of every line written.
void addSecret(const QString &secret);

// Writes one line. `screen` empty: the screen provider's answer.
void write(const QString &kind, const QString &text, const QString &screen = {});

// A statement's text for the log: string literals replaced by '?' and blanks folded.
QString statementText(const QString &sql);

} // namespace supportlog

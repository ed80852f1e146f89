#pragma once
// What the rules have to tell the user, as data: the text (the system's own, word for word), its
// kind and, for a pop-up, its colour. The rules return notices; the screens show them through the
// one door for dialogs (Interaction), in the order given.

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

struct Notice
{
    enum class Kind { Information, Warning, Error, Popup, Beep };
    Kind kind = Kind::Information;
    QString text;
    QColor colour; // Popup

    static Notice information(const QString &t) { return {Kind::Information, t, {}}; }
    static Notice warning(const QString &t) { return {Kind::Warning, t, {}}; }
    static Notice error(const QString &t) { return {Kind::Error, t, {}}; }
    static Notice popup(const QString &t, const QColor &c) { return {Kind::Popup, t, c}; }
    static Notice beep() { return {Kind::Beep, {}, {}}; }
};

using Notices = std::vector<Notice>;

// What an action of the rules came to: done or not, and what the user is to be told, in order.
struct RuleResult
{
    bool done = true;
    Notices notices;

    static RuleResult failed(const Notice &n) { return {false, {n}}; }
};

// Where a rule that runs on its own (a list's field change, a post) tells the user at once.
using Tell = std::function<void(const Notice &)>;

// Pop-up colours (BGR integers as the plant's settings store them).
inline QColor colourFromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
inline const QColor kRefusalColour = colourFromBgr(16768511); // light pink
inline const QColor kNoticeColour = colourFromBgr(13433081);  // pale yellow

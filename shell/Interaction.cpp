#include "Interaction.h"

#include "dbaccess/supportlog.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTranslator>

namespace {
Interaction *g_installed = nullptr;
PopupFunction g_popup = nullptr;

// The window the user works in: the active one, else the one that had the focus last. Right after a
// box closes no window is active until the window system says so, and a box shown then still belongs
// to the window the user was in.
QPointer<QWidget> &lastActive()
{
    static QPointer<QWidget> w;
    return w;
}

QWidget *currentWindow()
{
    static bool tracking = false;
    if (!tracking && qApp) {
        tracking = true;
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
            if (now)
                lastActive() = now->window();
        });
    }
    if (QWidget *w = QApplication::activeWindow())
        return w;
    if (QWidget *m = QApplication::activeModalWidget())
        return m;
    QWidget *last = lastActive();
    return last && last->isVisible() ? last : nullptr;
}


class Unwatched : public dataset::Progress
{
public:
    bool step(qint64, qint64) override { return true; }
};

class ProgressWindow : public dataset::Progress
{
public:
    ProgressWindow(const QString &title, int delayMs)
        : m_dialog(title, QStringLiteral("Prekini"), 0, kScale, QApplication::activeWindow())
    {
        m_dialog.setWindowTitle(QApplication::applicationDisplayName());
        m_dialog.setWindowModality(Qt::ApplicationModal); // no screen changes under the work
        m_dialog.setMinimumDuration(delayMs); // short work never flashes a window
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
        // Esc closes a dialog without a word to the work: the window would go while the work went on
        // handling events, the screens open to input under it. Here Esc stops the work like the button.
        QObject::connect(&m_dialog, &QDialog::rejected, &m_dialog, &QProgressDialog::cancel);
    }

    bool step(qint64 done, qint64 total) override
    {
        const int value = total > 0 ? int(qBound(qint64(0), done * kScale / total, qint64(kScale))) : 0;
        // Once shown, the modal dialog handles its events (the button, repaints) inside setValue(),
        // but only when the value moves; a step that does not move it still lets the button work.
        // Before it is shown nothing else runs, so the screen cannot change under the work.
        if (value != m_dialog.value())
            m_dialog.setValue(value);
        else if (m_dialog.isVisible())
            QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    static constexpr int kScale = 1000; // per mille: counts beyond int fit as well
    QProgressDialog m_dialog;
};
// The toolkit's texts of its standard buttons and dialogs, by their English source text (the
// mnemonic's '&' left out); a text not listed stays as the toolkit has it.
class SerbianDialogTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        const QByteArray ctx(context);
        if (ctx != "QPlatformTheme" && ctx != "QGnomeTheme" && ctx != "QDialogButtonBox"
            && ctx != "QMessageBox" && ctx != "QFileDialog" && ctx != "QProgressDialog"
            && ctx != "QWizard" && ctx != "QInputDialog")
            return {};
        QString key = QString::fromUtf8(sourceText);
        key.remove('&');
        return texts().value(key);
    }

private:
    static const QHash<QString, QString> &texts()
    {
        static const QHash<QString, QString> t = {
            {"Yes", "&Da"},
            {"No", "&Ne"},
            {"Cancel", "Odustani"},
            {"Close", "Zatvori"},
            {"Save", "Snimi"},
            {"Open", "Otvori"},
            {"Abort", "Prekini"},
            {"Retry", "Pokušaj ponovo"},
            {"Ignore", "Zanemari"},
            {"Discard", "Odbaci"},
            {"Don't Save", "Nemoj snimiti"},
            {"Close without Saving", "Zatvori bez snimanja"},
            {"Apply", "Primeni"},
            {"Reset", "Poništi"},
            {"Help", "Pomoć"},
            {"Save All", "Snimi sve"},
            {"Yes to All", "Da za sve"},
            {"No to All", "Ne za sve"},
            {"Restore Defaults", "Vrati podrazumevano"},
            {"Show Details...", "Prikaži detalje..."},
            {"Hide Details...", "Sakrij detalje..."},
            // The save-file dialog of the grid exports.
            {"Save As", "Snimi kao"},
            {"Look in:", "Traži u:"},
            {"File name:", "Naziv datoteke:"},
            {"Files of type:", "Tip datoteke:"},
            {"Back", "Nazad"},
            {"Forward", "Napred"},
            {"Parent Directory", "Nadređena fascikla"},
            {"Create New Folder", "Nova fascikla"},
            {"New Folder", "Nova fascikla"},
            {"List View", "Lista"},
            {"Detail View", "Detalji"},
            {"Name", "Naziv"},
            {"Size", "Veličina"},
            {"Type", "Tip"},
            {"Date Modified", "Izmenjeno"},
            {"My Computer", "Računar"},
            {"Computer", "Računar"},
            {"Delete", "Obriši"},
            {"Rename", "Preimenuj"},
            {"Show hidden files", "Prikaži skrivene datoteke"},
        };
        return t;
    }
};
} // namespace

void installSerbianDialogTexts(QCoreApplication *app)
{
    static QPointer<QTranslator> installed;
    if (installed || !app)
        return;
    installed = new SerbianDialogTexts(app);
    QCoreApplication::installTranslator(installed);
}

std::unique_ptr<dataset::Progress> Interaction::progress(const QString &)
{
    return std::make_unique<Unwatched>();
}

std::unique_ptr<dataset::Progress> WidgetInteraction::progress(const QString &title)
{
    return std::make_unique<ProgressWindow>(title, m_progressDelay);
}

namespace {
// The screen the user is in, for the log: the modal screen on top, else the active window, or the
// active screen inside it.
QString currentScreenName()
{
    // Only a widget application on its own thread has windows to ask (the tools run without).
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return {};
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = currentWindow();
    if (!w)
        return {};
    if (!w->isModal()) {
        if (auto *mdi = w->findChild<QMdiArea *>())
            if (QMdiSubWindow *sub = mdi->activeSubWindow())
                if (sub->widget() && !sub->widget()->windowTitle().isEmpty())
                    return sub->widget()->windowTitle();
    }
    return w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
}

// What the scale call shows when no weight came.
const QString kScalePortText = QStringLiteral("Proverite da li je ispravno definisan komunikacioni port");

// Every dialog goes through here on its way to the installed door: what went wrong is written to the
// workstation's log first (the pink pop-up, error and warning boxes, refused saves and prints).
class LoggedInteraction : public Interaction
{
public:
    explicit LoggedInteraction(Interaction &real) : m_real(real) {}

    void message(Icon icon, const QString &caption, const QString &text) override
    {
        if (icon == Icon::Error)
            supportlog::write(text.startsWith(QLatin1String("Dokument nije snimljen"))
                                  ? supportlog::kSaveFailed : supportlog::kMessage, text);
        else if (icon == Icon::Warning)
            supportlog::write(text.startsWith(QLatin1String("Štampa nije uspela"))
                                  ? supportlog::kPrintFailed : supportlog::kMessage, text);
        else if (text.startsWith(QLatin1String("Nemate pravo")))
            supportlog::write(supportlog::kSaveFailed, text);
        target().message(icon, caption, text);
    }
    bool question(const QString &caption, const QString &text) override { return target().question(caption, text); }
    void popup(const QString &text, const QColor &colour) override
    {
        if (text.startsWith(kScalePortText))
            supportlog::write(supportlog::kScale, text);
        else if (colour == kRefusalColour)
            supportlog::write(supportlog::kMessage, text);
        target().popup(text, colour);
    }
    QString saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix) override
    {
        return target().saveFileName(title, filter, defaultSuffix);
    }
    void beep() override { target().beep(); }
    int execModal(QDialog *dialog) override { return target().execModal(dialog); }
    std::unique_ptr<dataset::Progress> progress(const QString &title) override { return target().progress(title); }

private:
    Interaction &target() { return g_installed ? *g_installed : m_real; }
    Interaction &m_real;
};
} // namespace

Interaction &interaction()
{
    static WidgetInteraction real;
    static LoggedInteraction logged = [] {
        supportlog::setScreenProvider(&currentScreenName);
        return LoggedInteraction(real);
    }();
    return logged;
}

void setInteraction(Interaction *i) { g_installed = i; }

void tellUser(const Notice &n)
{
    switch (n.kind) {
    case Notice::Kind::Information:
        interaction().information(n.text);
        break;
    case Notice::Kind::Warning:
        interaction().warning(n.text);
        break;
    case Notice::Kind::Error:
        interaction().error(n.text);
        break;
    case Notice::Kind::Popup:
        interaction().popup(n.text, n.colour);
        break;
    case Notice::Kind::Beep:
        interaction().beep();
        break;
    }
}

int tellAll(const RuleResult &o)
{
    for (const Notice &n : o.notices)
        tellUser(n);
    return o.done ? 0 : 1;
}

GivesFocusBack::GivesFocusBack()
    : m_window(currentWindow())
{
}

GivesFocusBack::~GivesFocusBack()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (m_window && m_window->isVisible() && (modal == nullptr || modal == m_window)) {
        m_window->activateWindow();
        lastActive() = m_window; // not the box, which had the focus last
    }
}

void setPopupFunction(PopupFunction f) { g_popup = f; }

void WidgetInteraction::message(Icon icon, const QString &caption, const QString &text)
{
    GivesFocusBack back;
    QWidget *parent = currentWindow();
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    switch (icon) {
    case Icon::Information: QMessageBox::information(parent, title, text); break;
    case Icon::Warning: QMessageBox::warning(parent, title, text); break;
    case Icon::Error: QMessageBox::critical(parent, title, text); break;
    }
}

bool WidgetInteraction::question(const QString &caption, const QString &text)
{
    GivesFocusBack back;
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    return QMessageBox::question(currentWindow(), title, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void WidgetInteraction::popup(const QString &text, const QColor &colour)
{
    GivesFocusBack back;
    if (g_popup) {
        g_popup(text, colour);
        return;
    }
    QMessageBox box(currentWindow());
    box.setText(text);
    box.setStyleSheet(QString("QMessageBox { background-color: %1; }").arg(colour.name()));
    box.exec();
}

QString WidgetInteraction::saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix)
{
    QFileDialog dlg(QApplication::activeWindow(), title, QString(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

void WidgetInteraction::beep() { QApplication::beep(); }

int WidgetInteraction::execModal(QDialog *dialog)
{
    GivesFocusBack back;
    return dialog->exec();
}

int execModalAndFree(QDialog *dialog)
{
    QPointer<QDialog> alive(dialog);
    const int rc = interaction().execModal(dialog);
    delete alive.data();
    return rc;
}

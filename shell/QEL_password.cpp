/*
 * Draws a frameless login window and takes the user through it by key presses. The constructor
 * renders the picture once and cuts the window to its outline; paintEvent then only copies it. An
 * event filter on both edits carries control: Enter moves from name to password, Enter there runs
 * ProveriLogin, and Esc steps back or ends in reject(). A successful check fills the shared
 * Korisnik record, reopens the worker dataset in DM_OD and accepts the dialog; a refused one
 * leaves the window open for another try.
 */
#include "QEL_password.h"

#include "Interaction.h"
#include "OD_DM.h"
#include "Session.h"
#include "dbaccess/supportlog.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <exception>

// Paints on a transparent image, so what lies outside the rounded shape keeps alpha 0; the
// constructor builds the window mask from that alpha.
QPixmap loginPicture(const QSize &size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The border pen is 2 wide and half of it falls outside the path, so the rectangle is pulled
    // in by 1 on each side: for 360 x 190 it runs from 1 to 359 and from 1 to 189, and the border
    // is not cut off.
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1), 28, 28);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(122, 86, 46));   // cured leaf brown
    g.setColorAt(1, QColor(201, 164, 92));  // golden lamina
    p.fillPath(shape, g);
    p.setPen(QPen(QColor(70, 45, 20), 2));
    p.drawPath(shape);
    QFont f("DejaVu Sans", 16, QFont::Bold);
    p.setFont(f);
    p.setPen(QColor(255, 248, 225));
    p.drawText(QRect(0, 14, size.width(), 30), Qt::AlignHCenter, "Vesk");
    return QPixmap::fromImage(img);
}

TfrmPassword::TfrmPassword(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("frmPassword");
    setWindowTitle("Prijava");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    const QSize size(360, 190);
    setFixedSize(size);
    m_picture = loginPicture(size);
    // The transparent colour of the picture gives the window its shape.
    setMask(QBitmap::fromImage(m_picture.toImage().createAlphaMask()));

    lblKorisnik = new QLabel("Korisnicko ime", this);
    lblKorisnik->setObjectName("lblKorisnik");
    lblKorisnik->setGeometry(30, 62, 120, 24);
    edtKorisnik = new QLineEdit(this);
    edtKorisnik->setObjectName("edtKorisnik");
    edtKorisnik->setMaxLength(20);
    edtKorisnik->setGeometry(160, 62, 170, 24);
    lblLozinka = new QLabel("Lozinka", this);
    lblLozinka->setObjectName("lblLozinka");
    lblLozinka->setGeometry(30, 104, 120, 24);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setMaxLength(20);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setGeometry(160, 104, 170, 24);
    for (QLabel *l : {lblKorisnik, lblLozinka}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 248, 225));
        l->setPalette(pal);
    }
    edtKorisnik->installEventFilter(this);
    edtPassword->installEventFilter(this);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmPassword::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void TfrmPassword::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The login takes the keyboard when it appears, also where no window manager hands it over.
    activateWindow();
    edtKorisnik->setFocus();
}

void TfrmPassword::reject()
{
    // Esc in the user name, or the system close: the program is to end.
    m_cancelled = true;
    QDialog::reject();
}

// Returning true consumes the key, so the Enter and Esc presses handled here do not reach the edit
// or QDialog's own handling of them. Other keys go on to the base class.
bool TfrmPassword::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() != QEvent::KeyPress)
        return QDialog::eventFilter(obj, ev);
    const int key = static_cast<QKeyEvent *>(ev)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (obj == edtKorisnik) {
        if (enter) {
            if (!edtKorisnik->text().isEmpty())
                edtPassword->setFocus();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    } else if (obj == edtPassword) {
        if (enter) {
            if (!edtPassword->text().isEmpty()) {
                // An exception must not travel out through Qt's event loop, so a database error is
                // shown here and the login stays open.
                try {
                    ProveriLogin();
                } catch (const std::exception &e) {
                    interaction().error(dbaccess::errorText(e));
                }
            }
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Esc here only goes back to the name; a second Esc there cancels the login.
            edtKorisnik->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

// Both refusals close the query and return before Korisnik, cdsRadnik or the log's user is
// touched. Expects a non-empty password, which eventFilter checks before the call.
bool TfrmPassword::ProveriLogin()
{
    const QString korisnik = edtKorisnik->text();
    const QString lozinka = edtPassword->text();
    // What was typed as a password never reaches the log, whether or not it was right.
    supportlog::addSecret(lozinka);
    dbaccess::Query q(DM_OD->SC_OD, "select * from TBLRADNICI where KORISNICKO_IME = :korisnik and LOZINKA = :lozinka");
    q.setParam("korisnik", korisnik);
    q.setParam("lozinka", lozinka);
    q.open();
    const bool found = q.next();
    // The server compares blank-padded; the typed password must match exactly.
    const QString stored = found ? q.value("LOZINKA").toString() : QString();
    // This comparison is case-sensitive and counts trailing blanks: a stored "abc" can match a
    // typed "abc " on the server, but is refused here.
    if (stored != lozinka) {
        q.close();
        supportlog::write(supportlog::kLoginRefused, korisnik);
        interaction().information("Podaci nisu uneti ispravno !!! Proverite lozinku!!");
        return false;
    }
    if (korisnik.isEmpty()) {
        q.close();
        interaction().information("Morate uneti korisnicko ime i lozinku !!");
        return false;
    }
    if (Korisnik) {
        Korisnik->Radnik = q.value("RADNIK").toString();
        Korisnik->SifraRadnika = q.value("SIFRA_RADNIKA").toInt();
        Korisnik->Prava = q.value("PRAVA").toInt();
        Korisnik->IdDefMg = q.value("ID_DEF_MG").toInt();
        Korisnik->IdDefKat = q.value("ID_DEF_KAT").toInt();
    }
    // Taken out while the query still stands on its row, because it is closed before the dataset
    // is opened.
    const int sifraRadnika = q.value("SIFRA_RADNIKA").toInt();
    const dbaccess::Value ime = q.value("KORISNICKO_IME");
    const dbaccess::Value loz = q.value("LOZINKA");
    q.close();
    DM_OD->cdsRadnik.close();
    DM_OD->cdsRadnik.setParam("USERNAME", ime);
    DM_OD->cdsRadnik.setParam("LOZINKA", loz);
    DM_OD->cdsRadnik.open();
    // The history of changes names this worker and workstation for every write from now on.
    DM_OD->recordChangesAs(sifraRadnika, korisnik);
    supportlog::setUser(korisnik);
    supportlog::write(supportlog::kLogin, korisnik);
    // Accepting comes last, so an exception in a step above leaves the dialog open and eventFilter
    // shows the error.
    accept();
    return true;
}

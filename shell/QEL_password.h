#pragma once
// The login: a frameless window shaped by its picture, driven by the keyboard only.

#include <QDialog>
#include <QPixmap>

class QLabel;
class QLineEdit;

class TfrmPassword : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPassword(QWidget *parent = nullptr);

    // The check of Enter in the password field; true when the user is logged in (the form accepts).
    bool ProveriLogin();
    // Set when the user cancelled with Esc or closed the form: the program ends.
    bool cancelled() const { return m_cancelled; }

    QLabel *lblKorisnik = nullptr;
    QLineEdit *edtKorisnik = nullptr;
    QLabel *lblLozinka = nullptr;
    QLineEdit *edtPassword = nullptr;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    QPixmap m_picture;
    bool m_cancelled = false;
};

// Draws the login's background: opaque where the window is, transparent around it.
QPixmap loginPicture(const QSize &size);

/*
 * Shows a text in a coloured modal window and blocks the caller until it is closed. A request goes
 * through the free PrikaziPoruku, which parks the style in g_style and calls the interaction
 * layer; showReal, registered there by createMessageForms, reads the style back and runs the
 * shared window. That window is reused, so showReal undoes each style change once the window
 * closes.
 */
#include "fmMessageRed.h"

#include "Interaction.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TShowMyMessageRed *ShowMyMessageRed = nullptr;
TShowMyMessageYellow *ShowMyMessageYellow = nullptr;

namespace {
PopupStyle g_style;

void showReal(const QString &text, const QColor &colour)
{
    // Without the shared window, a temporary one on the stack shows the text in its default look;
    // the requested style is not applied.
    if (!ShowMyMessageRed) {
        TShowMyMessageRed once;
        once.PrikaziPoruku(text, colour);
        return;
    }
    TShowMyMessageRed *w = ShowMyMessageRed;
    const PopupStyle style = g_style;
    // Only the button goes: the title bar keeps its close button, so the user can still end the
    // modal loop.
    if (style.hideClose)
        w->cxZatvori->hide();
    QFont f = w->cxPoruka->font();
    f.setPointSize(style.fontSize);
    w->cxPoruka->setFont(f);
    if (style.maximized)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
    w->PrikaziPoruku(text, colour);
    // Back to the normal window for the next caller.
    w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
    w->cxZatvori->show();
    // The same size as the constructor's font and PopupStyle's default.
    f.setPointSize(10);
    w->cxPoruka->setFont(f);
}
} // namespace

TShowMyMessageRed::TShowMyMessageRed(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("ShowMyMessageRed");
    setWindowTitle("Messages");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setMinimumSize(402, 132);
    resize(402, 132);
    // Makes Qt fill the window from its palette, which is where setBackground puts the colour.
    setAutoFillBackground(true);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    cxPoruka = new QLabel(this);
    cxPoruka->setObjectName("cxPoruka");
    cxPoruka->setAlignment(Qt::AlignCenter);
    cxPoruka->setWordWrap(true);
    cxPoruka->setAttribute(Qt::WA_TranslucentBackground);
    QFont f("Tahoma", 10);
    f.setBold(true);
    cxPoruka->setFont(f);
    lay->addWidget(cxPoruka, 1);

    bottomStrip = new QWidget(this);
    bottomStrip->setObjectName("bottomStrip");
    auto *bl = new QHBoxLayout(bottomStrip);
    bl->addStretch();
    cxZatvori = new QPushButton("Zatvori", bottomStrip);
    cxZatvori->setObjectName("cxZatvori");
    bl->addWidget(cxZatvori);
    bl->addStretch();
    lay->addWidget(bottomStrip);
    connect(cxZatvori, &QPushButton::clicked, this, &QDialog::accept);
    setBackground(kNoticeColour);
}

void TShowMyMessageRed::setBackground(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void TShowMyMessageRed::PrikaziPoruku(const QString &text, const QColor &colour)
{
    setBackground(colour);
    cxPoruka->setText(text);
    exec();
}

TShowMyMessageYellow::TShowMyMessageYellow(QWidget *parent)
    : TShowMyMessageRed(parent)
{
    setObjectName("ShowMyMessageYellow");
    setWindowTitle("Poruka obavestenja");
    setBackground(kNoticeColour);
    QPalette p = cxPoruka->palette();
    p.setColor(QPalette::Window, kNoticeColour);
    cxPoruka->setPalette(p);
}

void PrikaziPoruku(const QString &text, const QColor &colour, const PopupStyle &style)
{
    // popup() takes only text and colour, so the style travels beside it and is reset after the
    // call, lest a later pop-up inherit it.
    g_style = style;
    interaction().popup(text, colour);
    g_style = PopupStyle();
}

void createMessageForms()
{
    // A repeated call keeps the existing windows.
    if (!ShowMyMessageRed)
        ShowMyMessageRed = new TShowMyMessageRed;
    if (!ShowMyMessageYellow)
        ShowMyMessageYellow = new TShowMyMessageYellow;
    setPopupFunction(&showReal);
}

void destroyMessageForms()
{
    // Unhooked before the windows go. They have no parent, so they are deleted here, and the null
    // pointers let createMessageForms build them again.
    setPopupFunction(nullptr);
    delete ShowMyMessageYellow;
    ShowMyMessageYellow = nullptr;
    delete ShowMyMessageRed;
    ShowMyMessageRed = nullptr;
}

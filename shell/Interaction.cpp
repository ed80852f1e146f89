#include "Interaction.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {
Interaction *g_installed = nullptr;
PopupFunction g_popup = nullptr;
} // namespace

Interaction &interaction()
{
    static WidgetInteraction real;
    return g_installed ? *g_installed : real;
}

void setInteraction(Interaction *i) { g_installed = i; }
void setPopupFunction(PopupFunction f) { g_popup = f; }

void WidgetInteraction::message(Icon icon, const QString &caption, const QString &text)
{
    QWidget *parent = QApplication::activeWindow();
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    switch (icon) {
    case Icon::Information: QMessageBox::information(parent, title, text); break;
    case Icon::Warning: QMessageBox::warning(parent, title, text); break;
    case Icon::Error: QMessageBox::critical(parent, title, text); break;
    }
}

bool WidgetInteraction::question(const QString &caption, const QString &text)
{
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    return QMessageBox::question(QApplication::activeWindow(), title, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void WidgetInteraction::popup(const QString &text, const QColor &colour)
{
    if (g_popup) {
        g_popup(text, colour);
        return;
    }
    QMessageBox box(QApplication::activeWindow());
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

int WidgetInteraction::execModal(QDialog *dialog) { return dialog->exec(); }

int execModalAndFree(QDialog *dialog)
{
    QPointer<QDialog> alive(dialog);
    const int rc = interaction().execModal(dialog);
    delete alive.data();
    return rc;
}

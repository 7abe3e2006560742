// The window as the controllers see it: what they show, ask and read through their views.
#include "app/mainwindow.h"

#include "app/keyringoption.h"
#include "app/windowsize.h"
#include "automation/autoclear.h"
#include "automation/dayfetch.h"
#include "camera/address.h"
#include "catalogue/selection.h"
#include "common/cardnames.h"
#include "common/paths.h"
#include "platform/causetext.h"
#include "platform/checklist.h"
#include "platform/desktopfont.h"
#include "platform/directoryedit.h"
#include "platform/gapcheckbox.h"
#include "platform/gradientlabel.h"
#include "platform/ownpage.h"
#include "platform/palettecolours.h"
#include "platform/pictureview.h"
#include "platform/progressdialog.h"
#include "platform/returnkey.h"
#include "platform/tickbox.h"
#include "platform/timelinestrip.h"
#include "settings/folders.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "transfer/webcopy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

// Lets the controllers drive the window through plain calls: they fill the recording list, set the
// note under it, report errors and questions through the message boxes, put pictures in the view,
// hand engine jobs to one of the two progress dialogs, and read settings, fields and ticked rows.
// The note and the open-folder button share state: setListNote always hides the button, so
// showSaved and clearSavedNote depend on calling it in the right order. Most methods only forward
// to a member widget or setting.
bool MainWindow::snapshotMode() const
{
    return m_settings.aviJpg;
}

QString MainWindow::snapshotModeCaption() const
{
    return m_options.snapshotModeBox->text();
}

void MainWindow::showEntries(const QStringList& entries)
{
    // Nothing is ticked in a new list, so Download and Preview start disabled; the note is cleared
    // once all rows are in.
    m_list.selection->reset();
    m_buttons.downloadButton->setEnabled(false);
    m_buttons.previewButton->setEnabled(false);
    for (const QString& entry : entries) {
        m_list.selection->addRow(entry);
    }
    setListNote({});
}

void MainWindow::setListNote(const QString& text)
{
    // Any new note hides the button and returns to the normal colour; a caller that wants the
    // button back, as showSaved does, shows it after this call.
    m_list.openFolderButton->hide();
    m_list.note->setForegroundRole(QPalette::WindowText);
    m_list.note->setText(text);
    m_list.note->setToolTip(text);
    m_list.note->setVisible(!text.isEmpty());
    layOut();
}

void MainWindow::report(const Error& error)
{
    m_messages->error(this, errorText(error));
}

void MainWindow::showError(const QString& text)
{
    m_messages->error(this, text);
}

void MainWindow::showInfo(const QString& text)
{
    m_messages->info(this, text);
}

void MainWindow::showFolderText(const QString& folder)
{
    m_fields.folderField->setText(folder);
}

void MainWindow::showSaved(const QString& note)
{
    setListNote(note);
    // Not in the colour of what went wrong.
    m_list.note->setForegroundRole(QPalette::Text);
    // Shown after setListNote, which has just hidden it.
    m_list.openFolderButton->show();
    layOut();
}

void MainWindow::clearSavedNote()
{
    // A visible button means the note is the one about saved files; only that note is cleared, so
    // any other note stays.
    if (!m_list.openFolderButton->isHidden()) {
        setListNote({});
    }
}

// RunDialog::Download picks the download's dialog; every other value goes to the preview's dialog.
void MainWindow::follow(RunDialog dialog, EngineJob* job, const ShownRun& shown)
{
    (dialog == RunDialog::Download ? m_dialogs.progress : m_dialogs.previewProgress)->follow(job, shown);
}

void MainWindow::showPicture(int row)
{
    m_panes.pictureView->loadFromFileJpeg(m_folders.cache + PreviewPictureName);
    m_panes.pictureView->setCaption(pictureCaption(row));
    m_panes.pictureView->setVisible(true);
    m_panes.pictureView->repaint();
}

void MainWindow::clearPicture()
{
    // The preview file is gone: this empties the view.
    m_panes.pictureView->loadFromFileJpeg(m_folders.cache + PreviewPictureName);
    m_panes.pictureView->update();
}

void MainWindow::closeWindow()
{
    close();
}

bool MainWindow::autoClose() const
{
    return m_settings.autoClose;
}

bool MainWindow::readingPassword() const
{
    return m_keyringOption->reading();
}

QString MainWindow::addressFieldName() const
{
    return m_fields.addressField->accessibleName();
}

void MainWindow::tickAll()
{
    // Both buttons are enabled once ticking is done, undoing the disabling in showEntries.
    for (int row = 0; row < m_list.selection->rowCount(); ++row) {
        m_list.selection->setChecked(row, true);
    }
    m_buttons.downloadButton->setEnabled(true);
    m_buttons.previewButton->setEnabled(true);
}

void MainWindow::followDaySave(EngineJob* job, const QStringList& entries, bool closeAtEnd)
{
    // One empty refusal per entry, so every entry counts as not refused; for example, three
    // entries give three empty strings.
    m_dialogs.progress->follow(job, {entries, QStringList(entries.size(), QString()), closeAtEnd});
}

void MainWindow::ask(const QString& question, std::chrono::seconds answerYesAfter,
                     std::function<void(MessageBoxes::Answer)> answer)
{
    m_messages->question(this, question, answerYesAfter, std::move(answer));
}

void MainWindow::notify(const QString& text)
{
    m_notify(text);
}

bool MainWindow::cameraBusy() const
{
    // While the transfers are quitting, the camera counts as busy even when no run owns it.
    return m_transfers->quitting() || m_transfers->cameraOwned();
}

QStringList MainWindow::tickedEntries() const
{
    QStringList entries;
    // Entries come out in the order checkedRows gives the rows.
    for (const int row : m_list.selection->checkedRows()) {
        entries.append(m_list.selection->text(row));
    }
    return entries;
}

} // namespace camsd
